// The frame pacer on the real clock: how late each frame starts against the 30 fps grid, and
// what the waiting costs in CPU. Each frame "works" for a fixed time first, like a busy frame.
// Run it on all cores and pinned (taskset -c 0,1); the figures are in bench/README.md.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/sdl/pacer.h"
#include "runtime/layout.h"

namespace {

using namespace lirik;
using Clock = std::chrono::steady_clock;

double thread_cpu_s() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void pacer_lateness(benchmark::State& state) {
    const long frames = state.range(0);
    const auto work = std::chrono::microseconds(state.range(1));
    std::vector<double> late_us;
    double wait_cpu = 0;
    for (auto _ : state) {
        sdl::FramePacer pacer(k_frames_per_second);
        const Clock::time_point start = Clock::now();
        for (long n = 1; n <= frames; ++n) {
            const Clock::time_point until = Clock::now() + work;
            while (Clock::now() < until) {
            }
            const double c0 = thread_cpu_s();
            pacer.wait();
            const Clock::time_point now = Clock::now();
            wait_cpu += thread_cpu_s() - c0;
            const Clock::time_point due =
                start + std::chrono::nanoseconds(n * 1'000'000'000 / k_frames_per_second);
            late_us.push_back(std::chrono::duration<double, std::micro>(now - due).count());
        }
    }
    std::sort(late_us.begin(), late_us.end());
    const auto at = [&](double q) {
        return late_us[std::min(late_us.size() - 1, static_cast<std::size_t>(q * late_us.size()))];
    };
    state.counters["late_median_us"] = at(0.5);
    state.counters["late_p99_us"] = at(0.99);
    state.counters["late_worst_us"] = late_us.back();
    state.counters["wait_cpu_s_per_min"] =
        wait_cpu / (static_cast<double>(late_us.size()) / k_frames_per_second) * 60.0;
}
// 20 s of frames that each work 3 ms.
BENCHMARK(pacer_lateness)->Args({600, 3000})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
