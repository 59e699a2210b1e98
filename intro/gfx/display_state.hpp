// The emulated display's memory and registers: display memory, palette registers, visible page
// and window origin, the keyboard buffer and the text screen, as the presenters draw and read them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace intro::display {

inline constexpr int page_width = 640;                 // bytes per row, columns per row
inline constexpr int page_rows = 614;                  // whole rows in one page's six banks
inline constexpr int screen_width = 640;               // what the window shows
inline constexpr int screen_rows = 480;
inline constexpr std::int32_t page_stride = 393216;    // six 64 KB banks per page
inline constexpr std::int32_t memory_size = 2 * page_stride;
inline constexpr int text_columns = 80;
inline constexpr int text_rows = 25;
inline constexpr int key_buffer_size = 15;             // keys the BIOS buffer holds
inline constexpr std::int16_t code_graphics = 1;       // detection result for a window display

enum class Mode : std::uint8_t {
    none,      // no mode set since start
    text,      // 80 x 25 colour text
    graphics,  // 640 x 480, 256 colours
};

struct Rgb6 {
    std::uint8_t red;    // 0..63
    std::uint8_t green;  // 0..63
    std::uint8_t blue;   // 0..63
};

struct TextCell {
    std::uint8_t character;  // CP437
    std::uint8_t attribute;  // PC text attribute
};

struct Key {
    std::uint8_t character;  // 0 for extended keys
    std::uint8_t scan;       // PC scan code
};

// Rows of one page written since the presenter last converted them: a column range per row
// and the list of rows touched, so that a frame converts only what changed.
struct DirtyRows {
    std::array<std::int16_t, page_rows> first;  // leftmost changed column, page_width when clean
    std::array<std::int16_t, page_rows> last;   // rightmost changed column
    std::array<std::int16_t, page_rows> list;   // touched rows in the order first touched
    int count = 0;                              // entries used in list
    bool all = true;                            // the whole page needs converting
};

struct State {
    Mode mode = Mode::none;
    std::array<std::uint8_t, memory_size> memory{};  // page 0, then page 1
    std::array<Rgb6, 256> palette{};                 // the colour registers
    std::uint32_t palette_generation = 0;            // bumped by every register write
    int drawing_page = 0;                            // target of drawing, reads, origins
    int visible_page = 0;                            // page on the screen
    std::int32_t origin = 0;                         // offset in the visible page of the top-left
    int clip_width = screen_width;                   // logical page: point drawing clip
    int clip_height = screen_rows;
    int cursor_x = 0;                                // graphics cursor for image drawing
    int cursor_y = 0;
    std::uint8_t colour = 0;                         // colour of the following points
    std::array<Key, key_buffer_size> keys{};         // BIOS keyboard buffer, a ring
    int key_head = 0;                                // next key to take
    int key_count = 0;                               // keys waiting
    std::array<TextCell, text_columns * text_rows> text{};  // the text screen
    int text_cursor_x = 0;                           // text cursor column, 0..79
    int text_cursor_y = 0;                           // text cursor row, 0..24
    std::uint64_t retraces = 0;                      // retrace waits so far
    std::array<DirtyRows, 2> dirty;                  // per page, for the presenter
};

// Marks every row of a page clean; `all` asks for a conversion of the whole page instead.
void clean_dirty(DirtyRows& rows, bool all);

// Puts a key into the keyboard buffer; false when the buffer is full.
bool queue_key(State& state, std::uint8_t character, std::uint8_t scan);

// What the screen shows at (x, y) of its 640 x 480 pixels, as 0xRRGGBB; 0 outside graphics mode.
std::uint32_t screen_rgb(const State& state, int x, int y);

// Saves what the screen shows as a 640 x 480 RGB PNG picture. Returns "" or the error.
std::string save_screen_png(const State& state, const std::string& path);

// 6-bit intensity to 8 bits: 63 becomes 255.
constexpr std::uint8_t expand6(std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); }

} // namespace intro::display
