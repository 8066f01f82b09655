// The bare frame loop: 60 entities that step, move, count timers and draw an image.
#include <benchmark/benchmark.h>

#include "../tests/support/test_world.h"
#include "runtime/context.h"

namespace {

using namespace lirik;

void bare_frame_loop(benchmark::State& state) {
    testing::TestWorld t;
    t.add_kind("busy", [](testing::Probe& p) {
        p.hspeed = 1;
        p.image.sprite = "sprite1";
        // Timer 0 is armed at creation and again whenever it fires, so the countdown work lasts
        // however many frames the benchmark runs.
        p.create = [](testing::Probe& self, Context&) { self.set_timer(0, 30); };
        p.timer = [](testing::Probe& self, Context&, int) { self.set_timer(0, 30); };
        p.step = [](testing::Probe& self, Context&) { self.y += 0.5; };
    });
    ScreenDef s;
    s.name = "bench";
    for (int i = 0; i < 60; ++i)
        s.placed.push_back(testing::placed("busy", i, i));
    // Started before the timed loop, so the setup stays out of the measurement.
    t.start({s});
    for (auto _ : state)
        t.frame();
    // One iteration is one frame, and kIsRate divides the count by the measured time: 600
    // iterations in 2 s give 300.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(bare_frame_loop);

}  // namespace
