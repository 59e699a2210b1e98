// What watching a session costs: one background pass (it runs at least once a second while the
// door waits), the wait it computes, and one log entry written through to the file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "door/kit/kit_state.hpp"
#include "door/kit/services/limits.hpp"
#include "door/kit/services/log_file.hpp"

namespace {

// A Kit on a clock that stands still unless moved, with its checks armed.
struct BenchKit {
    kit::Kit kit;
    std::int64_t now = 1'000'000;
    BenchKit()
    {
        kit.clock.steady_ms = [this] { return now; };
        kit.session.time_left = 1000;
        kit.session.session_start_ms = now;
        kit::screen_init(kit.screen);
        kit::start_limits(kit);
    }
};

void background_pass(benchmark::State& state)
{
    BenchKit b;
    for (auto _ : state) {
        b.now += 7; // minutes pass now and then, as they would
        kit::note_key(b.kit);
        kit::background_pass(b.kit);
        if (b.kit.session.time_left < 10)
            b.kit.session.time_left = 1000; // never the time-limit end
    }
}
BENCHMARK(background_pass);

void next_check_due(benchmark::State& state)
{
    BenchKit b;
    for (auto _ : state)
        benchmark::DoNotOptimize(kit::next_check_due_ms(b.kit));
}
BENCHMARK(next_check_due);

void log_entry(benchmark::State& state)
{
    char dir[] = "/tmp/zanibuss-bench.XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    BenchKit b;
    b.kit.session.program_name = "ZANIBUSS! V1.00";
    b.kit.session.user_name = "Guest User";
    b.kit.session.log_file_name = std::string(dir) + "/ZANIBUS1.LOG";
    for (auto _ : state)
        kit::log_entry(b.kit, "Joke shown");
    b.kit.log.fd.reset();
    ::unlink(b.kit.session.log_file_name.c_str());
    ::rmdir(dir);
}
BENCHMARK(log_entry);

} // namespace

BENCHMARK_MAIN();
