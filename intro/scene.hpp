// The intro's scene: the placed pictures, 300 drifting stars, two sweeping colour bars and the
// slow slide of the window, one frame per retrace until a key with a character code.
#pragma once

#include <array>
#include <cstdint>

namespace intro::display {
struct Display;
}

namespace intro {

using display::Display;

struct Star {
    std::int16_t x;       // column
    std::int16_t y;       // row
    std::int16_t colour;  // 23..28; colour - colour_base is the speed class
};

inline constexpr int star_table_size = 2000;
inline constexpr int star_count = 300;
inline constexpr std::int16_t colour_base = 22;
inline constexpr std::int16_t class_count = 6;
inline constexpr std::int16_t hide_limit = 28;   // stars erase only colours up to this
inline constexpr std::int16_t phase_count = 7;   // move_phase runs 1..7
inline constexpr std::int16_t upper_bar_row = 350;
inline constexpr std::int16_t lower_bar_row = 395;
inline constexpr std::int16_t bar_low_colour = 96;
inline constexpr std::int16_t bar_high_colour = 126;
inline constexpr std::int16_t upper_bar_start = 850;
inline constexpr std::int16_t lower_bar_start = -210;
inline constexpr std::int16_t window_start = 50;
inline constexpr std::int16_t window_top = 0;
inline constexpr std::int16_t window_bottom = 100;

// Everything the frames change, kept for the length of the scene.
struct SceneState {
    std::int16_t move_phase = 1;                  // 1..7
    std::int16_t upper_bar_x = upper_bar_start;   // next position of the bar in row 350
    std::int16_t lower_bar_x = lower_bar_start;   // next position of the bar in row 395
    std::int16_t window_row = window_start;       // first canvas row on the screen
    std::int16_t window_target = window_bottom;   // 0 or 100
    std::uint8_t key_character = 0;               // key of this frame
    std::uint8_t key_scan = 0;
    std::array<Star, star_table_size> stars{};    // the first star_count drift
    std::uint32_t random_state = 1;               // of the generator
};

// The generator of the star positions: 0..32767.
void scene_seed(SceneState& scene, std::uint16_t seed);
std::int16_t scene_random(SceneState& scene);

std::int16_t sweep_bar_left(Display& d, std::int16_t position, std::int16_t row, std::int16_t low_colour,
                            std::int16_t high_colour);
std::int16_t sweep_bar_right(Display& d, std::int16_t position, std::int16_t row, std::int16_t low_colour,
                             std::int16_t high_colour);

// One star's step in a frame of the given phase.
void star_step(Display& d, Star& star, std::int16_t move_phase);

// The window's move at the end of a frame.
void window_bounce(SceneState& scene);

// The set-up: placements, page 0 shown, stars drawn from the generator, palette, phase.
void scene_setup(Display& d, SceneState& scene, std::uint16_t seed);

// One frame; true when it read a key with a character code.
bool scene_frame(Display& d, SceneState& scene);

// The whole scene, seeded from the clock; returns with the display still in graphics mode.
void run_scene(Display& d);
void run_scene(Display& d, std::uint16_t seed);

} // namespace intro
