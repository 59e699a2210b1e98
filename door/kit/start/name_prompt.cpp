// The local name prompt of a local session: a box on the local screen only, asking the system
// operator for the name the program should know them by.
#include "door/kit/kit_state.hpp"
#include "door/kit/services/input.hpp"
#include "door/kit/start/start.hpp"

namespace kit {

namespace {

constexpr int box_top = 8, box_left = 10, box_bottom = 15, box_right = 70;
constexpr std::uint8_t box_attr = 0x19;
constexpr int field_row = 14, field_col = 23;
constexpr std::size_t field_len = user_name_max;

void draw_field(LocalScreen& screen, const std::string& name)
{
    std::string shown = name;
    shown.append(field_len - name.size(), '\xB1');
    screen_put_text(screen, field_row, field_col, shown, box_attr);
    // The cursor behind the name.
    screen_set_cursor(screen, field_row, field_col + static_cast<int>(name.size() < field_len ? name.size() : field_len - 1));
}

} // namespace

// One key of the prompt applied to the field: true when Enter accepted it.
bool name_prompt_key(std::string& field, bool& first_key, std::uint8_t key)
{
    bool first = first_key;
    first_key = false;
    if (key == '\r' || key == '\n')
        return true;
    if (key == 8) {
        if (!field.empty())
            field.pop_back();
        return false;
    }
    if (key < 32 || key == 127)
        return false; // other keys are ignored
    if (first)
        field.clear();
    if (field.size() < field_len)
        field += static_cast<char>(key);
    return false;
}

void draw_name_prompt(LocalScreen& screen, std::string_view title, const std::string& field)
{
    draw_box(screen, box_top, box_left, box_bottom, box_right, box_attr, title);
    static constexpr const char* lines[] = {
        "This program has been started in local mode,",
        "independently of a BBS system. When operating in this",
        "mode, you may specify what name you should be known to",
        "the program by.",
    };
    for (int i = 0; i < 4; ++i)
        screen_put_text(screen, 9 + i, 12, lines[i], box_attr);
    screen_put_text(screen, field_row, 12, "Your name:", box_attr);
    draw_field(screen, field);
}

void local_name_prompt(Kit& kit)
{
    // Without a local keyboard no one could answer: the offered name stands.
    if (!kit.console.active)
        return;
    SavedRegion under = save_region(kit.screen, box_top, box_left, box_bottom, box_right);
    std::string field = kit.session.user_name.substr(0, field_len);
    bool first_key = true;
    draw_name_prompt(kit.screen, kit.session.program_name, field);
    for (;;) {
        refresh_console(kit);
        platform::WaitSources keyboard;
        keyboard.keyboard = kit.console.in_fd;
        if (kit.clock.wait(keyboard, kit.clock.steady_ms() + 1000).keyboard_gone)
            break; // the terminal went away: take the field as it stands
        platform::LocalKey key;
        bool done = false;
        while (!done && platform::console_read_key(kit.console, key)) {
            if (key.character == 0)
                continue;
            done = name_prompt_key(field, first_key, key.character);
        }
        draw_field(kit.screen, field);
        if (done)
            break;
    }
    kit.session.user_name = field;
    restore_region(kit.screen, under);
    refresh_console(kit);
}

} // namespace kit
