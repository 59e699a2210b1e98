// The display's options: the key script and frame list read, and taken from the environment.
#include "intro/gfx/display_options.hpp"

#include <cstdint>
#include <cstdlib>

#include "intro/os/quiet_stderr.hpp"
#include "platform/visible_text.hpp"

namespace intro::display {

namespace {

// One "frame:character[:scan]" item; false unless it is exactly that, with codes up to 255.
bool parse_key_item(std::string_view item, ScriptedKey& key)
{
    unsigned long values[3] = {0, 0, 0};
    int fields = 0;
    bool ok = !item.empty();
    std::size_t i = 0;
    while (ok && fields < 3) {
        std::size_t digits = 0;
        unsigned long v = 0;
        while (i < item.size() && item[i] >= '0' && item[i] <= '9' && digits < 10) {
            v = v * 10 + static_cast<unsigned long>(item[i] - '0');
            ++i;
            ++digits;
        }
        ok = digits > 0;
        values[fields++] = v;
        if (i == item.size())
            break;
        ok = ok && item[i] == ':';
        ++i;
    }
    ok = ok && i == item.size() && fields >= 2 && values[1] <= 255 && values[2] <= 255;
    if (ok)
        key = ScriptedKey{values[0], static_cast<std::uint8_t>(values[1]), static_cast<std::uint8_t>(values[2])};
    return ok;
}

} // namespace

std::string parse_key_script(std::string_view script, std::vector<ScriptedKey>& keys)
{
    std::string error;
    int item_number = 0;
    while (!script.empty()) {
        const auto comma = script.find(',');
        const std::string_view item = script.substr(0, comma);
        script = comma == std::string_view::npos ? std::string_view{} : script.substr(comma + 1);
        ++item_number;
        ScriptedKey key{};
        if (!parse_key_item(item, key)) {
            if (error.empty())
                error = "item " + std::to_string(item_number) + " \"" + kit::platform::visible_text(item) +
                        "\" is not frame:character[:scan]";
            continue;
        }
        if (keys.size() == max_scripted_keys) {
            if (error.empty())
                error = "more than " + std::to_string(max_scripted_keys) + " keys";
            break;
        }
        keys.push_back(key);
    }
    return error;
}

std::string parse_frame_list(std::string_view list, std::vector<std::uint64_t>& frames)
{
    const std::string_view whole = list;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        // Decimal digits only, within 64 bits: no sign, no blank, no wrap-around.
        std::uint64_t n = 0;
        bool ok = !item.empty();
        for (char c : item) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            ok = ok && c >= '0' && c <= '9' && n <= (UINT64_MAX - digit) / 10;
            if (!ok)
                break;
            n = n * 10 + digit;
        }
        if (!ok)
            return "\"" + kit::platform::visible_text(whole) + "\" is not a list of frame numbers";
        if (frames.size() == max_scripted_keys)
            return "more than " + std::to_string(max_scripted_keys) + " frames";
        frames.push_back(n);
    }
    return {};
}

DisplayOptions options_from_environment()
{
    DisplayOptions options;
    if (const char* script = std::getenv("PRELUDIX_KEYS")) {
        const std::string error = parse_key_script(script, options.keys);
        if (!error.empty())
            os::report("preludix: PRELUDIX_KEYS: " + error + "\n");
    }
    const char* dir = std::getenv("PRELUDIX_PNG_DIR");
    const char* frames = std::getenv("PRELUDIX_PNG_FRAMES");
    if (dir && frames && *dir) {
        options.png_dir = dir;
        const std::string error = parse_frame_list(frames, options.png_frames);
        if (!error.empty())
            os::report("preludix: PRELUDIX_PNG_FRAMES: " + error + "\n");
    } else if (dir && !*dir && frames) {
        os::report("preludix: PRELUDIX_PNG_DIR: empty, no frame is saved\n");
    } else if (dir && !frames) {
        os::report("preludix: PRELUDIX_PNG_DIR: no PRELUDIX_PNG_FRAMES, no frame is saved\n");
    } else if (frames) {
        os::report("preludix: PRELUDIX_PNG_FRAMES: no PRELUDIX_PNG_DIR, no frame is saved\n");
    }
    if (const char* choice = std::getenv("PRELUDIX_PRESENTER")) {
        const std::string_view wanted = choice;
        if (wanted == "texture")
            options.presenter = PresenterChoice::texture;
        else if (wanted == "surface")
            options.presenter = PresenterChoice::surface;
        else
            os::report("preludix: PRELUDIX_PRESENTER: \"" + kit::platform::visible_text(wanted) +
                   "\" is neither texture nor surface, chosen as without it\n");
    }
    return options;
}

} // namespace intro::display
