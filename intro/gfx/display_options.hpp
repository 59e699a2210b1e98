// What the display is given from outside when the program starts: keys pressed at chosen frames,
// frames saved as pictures, and how the presenter reaches the window. The program reads them from
// its environment; tests build them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace intro::display {

// How the picture reaches the window.
enum class PresenterChoice : std::uint8_t {
    automatic,  // a streaming texture on a real GPU, else the window surface
    texture,    // the streaming texture, whatever draws it
    surface,    // the window surface; no GPU is looked for
};

// A key that enters the keyboard buffer once `frame` retraces have passed.
struct ScriptedKey {
    std::uint64_t frame;     // retrace count
    std::uint8_t character;  // 0 for an extended key
    std::uint8_t scan;       // PC scan code
};

inline constexpr std::size_t max_scripted_keys = 64;  // scripted keys and saved frames, each

struct DisplayOptions {
    std::vector<ScriptedKey> keys;           // in any order; at most max_scripted_keys
    std::string png_dir;                     // where pictures of chosen frames go ("" for none)
    std::vector<std::uint64_t> png_frames;   // retrace counts after which the screen is saved
    PresenterChoice presenter = PresenterChoice::automatic;
};

// "frame:character[:scan]" items separated by commas, decimal numbers, appended to `keys`.
// Returns an error text for the first bad item ("" if none); the good items are kept.
std::string parse_key_script(std::string_view script, std::vector<ScriptedKey>& keys);

// Frame numbers separated by commas (decimal digits, within 64 bits; a comma may end the list),
// appended to `frames`, at most max_scripted_keys. Returns an error text when the list stops
// being one or grows beyond that ("" if none); the numbers before that are kept.
std::string parse_frame_list(std::string_view list, std::vector<std::uint64_t>& frames);

// The options from PRELUDIX_KEYS, PRELUDIX_PNG_DIR with PRELUDIX_PNG_FRAMES, and
// PRELUDIX_PRESENTER ("texture" or "surface"). A bad value (or one of the PNG pair without the
// other) is reported on standard error in one line that names the variable, its outside text
// quoted visibly; what could be read of it is kept, and the intro starts all the same.
DisplayOptions options_from_environment();

} // namespace intro::display
