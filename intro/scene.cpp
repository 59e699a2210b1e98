// The scene's set-up and frames. Every pixel goes through the graphics kit on the display it is
// given; all state is the SceneState's, and nothing is allocated while the frames run.
#include "intro/scene.hpp"

#include <ctime>

#include "intro/assets/assets.hpp"
#include "intro/gfx/gfx.hpp"

namespace intro {

namespace {

struct Placement {
    const RunImage* image;
    std::int16_t x;  // bottom-left corner
    std::int16_t y;
};

// The bands above and below (light towards their middle) and the three pictures, centred.
const Placement placements[] = {
    {&strip_light_top, 0, 96},     {&strip_light_bottom, 0, 50}, {&strip_light_bottom, 0, 525},
    {&strip_light_top, 0, 571},    {&board_logo, 158, 240},      {&lines_panel, 180, 300},
    {&credit_banner, 245, 390},
};

} // namespace

void scene_seed(SceneState& scene, std::uint16_t seed) { scene.random_state = seed; }

std::int16_t scene_random(SceneState& scene)
{
    scene.random_state = scene.random_state * 1103515245u + 12345u;
    return static_cast<std::int16_t>((scene.random_state >> 16) & 0x7fff);
}

std::int16_t sweep_bar_left(Display& d, std::int16_t p, std::int16_t row, std::int16_t low, std::int16_t high)
{
    if (p == 0)
        p = upper_bar_start;
    std::int16_t c = high;
    int x = p;
    while (x > p - (high - low) * 5) {
        gfx_set_colour(d, c);
        --c;
        for (int i = 0; i < 5; ++i)
            gfx_plot_point(d, static_cast<std::int16_t>(x + i), row);
        x -= 5;
    }
    return static_cast<std::int16_t>(p - 1);
}

std::int16_t sweep_bar_right(Display& d, std::int16_t p, std::int16_t row, std::int16_t low, std::int16_t high)
{
    if (p == 640)
        p = lower_bar_start;
    std::int16_t c = high;
    int x = p;
    while (x < p + (high - low) * 5) {
        gfx_set_colour(d, c);
        --c;
        for (int i = 0; i < 5; ++i)
            gfx_plot_point(d, static_cast<std::int16_t>(x - i), row);
        x += 5;
    }
    return static_cast<std::int16_t>(p + 1);
}

void star_step(Display& d, Star& s, std::int16_t move_phase)
{
    if (s.x == 640) {
        gfx_set_colour(d, 0);
        gfx_plot_point(d, 639, s.y);
        s.x = 0;
    }
    if (s.colour - colour_base > move_phase)
        return;  // resting in this frame
    const std::uint8_t right = gfx_read_pixel(d, static_cast<std::int16_t>(s.x + 1), s.y);
    const std::uint8_t here = gfx_read_pixel(d, s.x, s.y);
    ++s.x;
    if (right == 0) {
        gfx_set_colour(d, s.colour);
        gfx_plot_point(d, s.x, s.y);
    }
    if (here <= hide_limit) {
        gfx_set_colour(d, 0);
        gfx_plot_point(d, static_cast<std::int16_t>(s.x - 1), s.y);
    }
}

void window_bounce(SceneState& scene)
{
    if (scene.window_row == scene.window_target)
        scene.window_target = scene.window_target == window_bottom ? window_top : window_bottom;
    else
        scene.window_row = static_cast<std::int16_t>(scene.window_row + (scene.window_row < scene.window_target ? 1 : -1));
}

void scene_setup(Display& d, SceneState& scene, std::uint16_t seed)
{
    scene = SceneState{};
    for (const Placement& p : placements) {
        gfx_move_cursor(d, p.x, p.y);
        gfx_draw_run_image(d, p.image->runs, p.image->run_count, p.image->width);
    }
    gfx_show_page(d, 0);
    scene_seed(scene, seed);
    for (int i = 0; i < star_count; ++i) {
        Star& s = scene.stars[static_cast<std::size_t>(i)];
        s.x = static_cast<std::int16_t>(scene_random(scene) % 639);
        s.y = static_cast<std::int16_t>(scene_random(scene) % 309 + 130);
        s.colour = static_cast<std::int16_t>(scene_random(scene) % class_count + colour_base + 1);
    }
    load_palette(d, 0, 255);
    scene.move_phase = 1;
}

bool scene_frame(Display& d, SceneState& scene)
{
    gfx_set_window_origin(d, 0, scene.window_row);
    gfx_poll_key(d, scene.key_character, scene.key_scan);
    for (int i = 0; i < star_count; ++i)
        star_step(d, scene.stars[static_cast<std::size_t>(i)], scene.move_phase);
    if (++scene.move_phase > phase_count)
        scene.move_phase = 1;
    scene.upper_bar_x = sweep_bar_left(d, scene.upper_bar_x, upper_bar_row, bar_low_colour, bar_high_colour);
    scene.lower_bar_x = sweep_bar_right(d, scene.lower_bar_x, lower_bar_row, bar_low_colour, bar_high_colour);
    window_bounce(scene);
    return scene.key_character != 0;
}

void run_scene(Display& d, std::uint16_t seed)
{
    SceneState scene;
    scene_setup(d, scene, seed);
    while (!scene_frame(d, scene)) {
    }
}

void run_scene(Display& d) { run_scene(d, static_cast<std::uint16_t>(std::time(nullptr) & 0xffff)); }

} // namespace intro
