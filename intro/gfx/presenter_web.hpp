// The browser's presenter: the page's 640 x 480 canvas shows the visible page from the window
// origin. The page's flow owns one and gives it to its display.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "intro/gfx/presenter.hpp"

namespace intro::web {

class CanvasPresenter final : public presenter::Presenter {
public:
    bool detect(display::PresenterChoice choice) override;
    bool open(display::PresenterChoice choice) override;
    void present(display::State& state, bool render) override;
    void pump(display::State& state) override;
    void shutdown() override;

private:
    bool detected_ = false;
    bool open_ = false;
    std::array<std::uint32_t, 256> lut_{};
    std::vector<std::uint32_t> pixels_;  // the last picture put into the canvas
};

} // namespace intro::web
