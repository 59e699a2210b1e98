// The joke browsing loop of the door, over the kit's output and key operations.
#include "door/joke_loop.hpp"

#include <ctime>
#include <string>

#include "joke_files/joke_database.hpp"
#include "door/kit/kit.hpp"

namespace door {

// "\xFE" is the small filled square of the PC character set.
const char footer_line_1[80] = "\xFE ZANIBUSS! V1.00 \xFE (c) 2026 M. Krause, Zanibus Box \xFE";
const char footer_line_2[80] = "\xFE Zanibus Box: 3 lines, +49 30 23125 101, +49 30 23125 102, +49 30 23125 103 \xFE";

namespace {

constexpr int yellow = 14, light_cyan = 11, black = 0;
constexpr int first_row = 2, text_col = 4, pause_row = 18;
constexpr int body_row = first_row + 2;        // under the title and a blank line
constexpr int prompt_row = pause_row + 1;      // the pause and end prompts, and a failure
constexpr int pause_col = 70, end_prompt_col = 43;
constexpr int footer_row_1 = 21, footer_row_2 = 22;
constexpr int screen_width = 80;
constexpr int failure_wait_ms = 10'000;        // time to read why the door ends
constexpr int key_escape = 27;

void draw_background()
{
    kit::kit_send_screen_file(screen_base_name);
    print_centred(footer_row_1, footer_line_1);
    print_centred(footer_row_2, footer_line_2);
}

// Joke files that cannot be used end the door: said on both screens and in the log.
bool joke_files_failed(const std::string& error)
{
    std::string text = "Die Witze k\x94nnen nicht gelesen werden: " + error;
    kit::kit_set_cursor(prompt_row, text_col);
    kit::kit_set_colour(yellow, black);
    kit::kit_print("\r\n" + text + "\r\n");
    kit::kit_log(error);
    kit::kit_wait_key_for(failure_wait_ms);
    return false;
}

} // namespace

void print_centred(int row, std::string_view text)
{
    kit::kit_set_cursor(row, (screen_width - static_cast<int>(text.size())) / 2 + 1);
    kit::kit_print(text);
}

bool run_joke_loop()
{
    joke_files::JokeDatabase db;
    if (!joke_files::open_joke_database(db, static_cast<std::int64_t>(std::time(nullptr))))
        return joke_files_failed(db.error);
    for (;;) {
        draw_background();
        joke_files::JokeIndexRecord record;
        if (!joke_files::pick_joke(db, record))
            return joke_files_failed(db.error);
        int row = first_row;
        std::string title;
        for (std::int32_t line = 1; line <= record.line_count; ++line) {
            std::string text = joke_files::read_joke_line(db);
            if (text.empty() && !db.error.empty())
                return joke_files_failed(db.error);
            if (text.empty())
                break; // the data file ended early: the joke ends here
            kit::kit_set_cursor(row, text_col);
            if (line == 1) {
                kit::kit_set_colour(yellow, black);
                row += 2;
                title = text;
            } else {
                kit::kit_set_colour(light_cyan, black);
                row += 1;
            }
            kit::kit_print(text);
            if (row == pause_row) {
                kit::kit_set_cursor(prompt_row, pause_col);
                kit::kit_set_colour(yellow, black);
                kit::kit_print(page_pause_text);
                kit::kit_wait_key();
                draw_background();
                kit::kit_set_cursor(first_row, text_col);
                kit::kit_set_colour(yellow, black);
                kit::kit_print(title);
                row = body_row;
            }
        }
        kit::kit_set_cursor(prompt_row, end_prompt_col);
        kit::kit_set_colour(yellow, black);
        kit::kit_print(end_prompt_text);
        kit::kit_log(joke_shown_entry);
        if (kit::kit_wait_key() == key_escape)
            return true;
    }
}

} // namespace door
