// Throughput of the local screen's interpreter: what it costs to mirror a page on the local
// screen, for the door's background screens, a full joke page and malformed input.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "door/kit/screen/local_screen.hpp"

namespace {

// Feeds four kinds of input to a LocalScreen over and over and reports bytes per second. Each
// benchmark function loads or builds its bytes first and hands them to feed, which runs the timed
// loop, so making the input stays out of the figures.
std::string read_screen(const char* name)
{
    std::ifstream in(std::string(SOURCE_DIR) + "/data/screens/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string joke_page()
{
    std::string page = "\x1b[2;4H\x1b[1;33mThe title of the joke";
    for (int row = 4; row <= 17; ++row)
        page += "\x1b[" + std::to_string(row) + ";4H\x1b[36m" +
                std::string(60, static_cast<char>('a' + row)) + "\n";
    return page + "\x1b[19;43H\x1b[33mNoch einen = [RETURN], Ende = [ESC]";
}

std::string broken_bytes()
{
    std::string s;
    std::uint32_t seed = 1;
    for (int i = 0; i < 65536; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The fixed seed gives the same 65,536 bytes on each run. Bits 16 to 23 are taken because
        // the low bits of such a generator repeat after short periods: the lowest one just
        // alternates.
        s += static_cast<char>(seed >> 16);
    }
    return s;
}

void feed(benchmark::State& state, const std::string& bytes, bool avatar = false)
{
    // The screen is set up once, outside the timed loop, so each iteration starts from what the
    // one before left on it.
    kit::LocalScreen s;
    kit::screen_init(s);
    s.avatar = avatar;
    for (auto _ : state) {
        kit::screen_feed(s, bytes);
        benchmark::DoNotOptimize(s.cells.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void ansi_frame(benchmark::State& st) { feed(st, read_screen("ZANIBUS!.ANS")); }
void avatar_frame(benchmark::State& st) { feed(st, read_screen("ZANIBUS!.AVT"), true); }
void ansi_joke_page(benchmark::State& st) { feed(st, joke_page()); }
void malformed_input(benchmark::State& st) { feed(st, broken_bytes()); }

BENCHMARK(ansi_frame);
BENCHMARK(avatar_frame);
BENCHMARK(ansi_joke_page);
BENCHMARK(malformed_input);

} // namespace

BENCHMARK_MAIN();
