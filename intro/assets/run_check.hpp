// Compile-time facts about a run array, so that a picture whose runs do not fill its rows, or
// that has more runs than a 16-bit count holds, does not build.
#pragma once

#include <cstddef>
#include <cstdint>

namespace intro {

// Pixels that the runs cover: the sum of their counts.
template <std::size_t N>
constexpr long run_pixels(const std::uint8_t (&runs)[N])
{
    static_assert(N % 2 == 0, "runs are pairs of colour and count");
    long pixels = 0;
    for (std::size_t i = 1; i < N; i += 2)
        pixels += runs[i];
    return pixels;
}

// The run count that the drawing call takes.
template <std::size_t N>
constexpr std::int16_t run_count(const std::uint8_t (&)[N])
{
    static_assert(N / 2 <= 32767, "too many runs for a 16-bit run count");
    return static_cast<std::int16_t>(N / 2);
}

} // namespace intro
