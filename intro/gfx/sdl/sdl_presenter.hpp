// The SDL2 presenter: a resizable window titled "preludix" that shows the visible page from the
// window origin, 640 x 480 scaled by whole factors and letterboxed, the palette applied on the
// CPU. The program's main owns one and gives it to its display.
#pragma once

#include <memory>

#include "intro/gfx/presenter.hpp"

namespace intro::sdl {

struct Window;

class SdlPresenter final : public presenter::Presenter {
public:
    SdlPresenter();
    ~SdlPresenter() override;  // shuts the window system down
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    // Only the automatic choice looks for a GPU. A display someone can see counts, and the
    // offscreen or dummy driver when SDL_VIDEODRIVER names it. Until shutdown() the libraries' own
    // messages on standard error are dropped.
    bool detect(display::PresenterChoice choice) override;
    bool open(display::PresenterChoice choice) override;
    void present(display::State& state, bool render) override;
    // F11 also switches between the window and full screen.
    void pump(display::State& state) override;
    void shutdown() override;

    // The window and how the picture reaches it, for what looks at it from outside.
    Window& window() { return *window_; }

private:
    std::unique_ptr<Window> window_;
};

} // namespace intro::sdl
