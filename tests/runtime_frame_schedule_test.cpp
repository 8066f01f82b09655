// The frame schedule on a made-up clock: the 30 fps grid, small overruns, stalls, and a loop
// woken at display refreshes.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/frame_schedule.h"

namespace lirik {
namespace {

using Nanos = FrameSchedule::Nanos;
constexpr Nanos k_ms = 1'000'000;
constexpr Nanos k_s = 1'000 * k_ms;

// A desktop loop over a fake clock: sleep to the deadline, begin the frame, work for a while.
// Records when each frame began; stall_after makes the frame with that index take stall_ns.
struct FakeLoop {
    FrameSchedule schedule{30};
    Nanos clock = 0;
    std::vector<Nanos> begun;

    void run_until(Nanos end, Nanos work, long stall_after = -1, Nanos stall_ns = 0) {
        while (true) {
            if (clock < schedule.deadline()) clock = schedule.deadline();
            if (clock >= end) break;
            schedule.begin_frame(clock);
            begun.push_back(clock);
            clock += work;
            if (static_cast<long>(begun.size()) == stall_after) clock += stall_ns;
        }
    }
    long begun_between(Nanos from, Nanos to) const {
        long n = 0;
        for (Nanos t : begun)
            n += t >= from && t < to;
        return n;
    }
};

TEST(FrameSchedule, deadlines_fall_on_the_thirtieths_of_a_second_without_drift) {
    FrameSchedule s(30);
    s.start(777);
    for (int i = 0; i < 30 * 3600; ++i) {
        const Nanos before = s.deadline();
        EXPECT_EQ(s.begin_frame(before), 0);
        const Nanos period = s.deadline() - before;
        ASSERT_TRUE(period == 33'333'333 || period == 33'333'334) << i;
    }
    EXPECT_EQ(s.deadline(), 777 + 3600 * k_s);
    EXPECT_EQ(s.index(), 30 * 3600);
    EXPECT_EQ(s.restarts(), 0);
}

TEST(FrameSchedule, a_frame_a_few_periods_late_keeps_the_grid_and_a_later_one_restarts_it) {
    const struct {
        Nanos late;
        bool restarts;
    } cases[] = {{-2 * k_ms, false}, {0, false},         {2 * k_ms, false},  {50 * k_ms, false},
                 {99 * k_ms, false}, {101 * k_ms, true}, {400 * k_ms, true}, {5 * k_s, true}};
    for (const auto& c : cases) {
        FrameSchedule s(30);
        s.start(10 * k_s);
        for (int i = 0; i < 10; ++i)
            s.begin_frame(s.deadline());
        const Nanos due = s.deadline();  // frame 10, at 10 s + 333 ms
        const Nanos started = due + c.late;
        const Nanos late = s.begin_frame(started);
        EXPECT_EQ(s.restarts(), c.restarts ? 1 : 0) << c.late;
        // When the frame just begun was due: the audio places its sound there.
        EXPECT_EQ(s.last_due(), c.restarts ? started : due) << c.late;
        if (c.restarts) {
            // The late frame is the first of a new run: the next is a period after it.
            EXPECT_EQ(late, 0) << c.late;
            EXPECT_EQ(s.deadline(), started + 33'333'333) << c.late;
        } else {
            EXPECT_EQ(late, c.late);
            EXPECT_EQ(s.deadline(), 10 * k_s + 11 * k_s / 30) << c.late;
        }
    }
}

TEST(FrameSchedule, after_a_five_second_stall_frames_go_on_at_the_rate_instead_of_catching_up) {
    FakeLoop loop;
    loop.schedule.start(0);
    // Frame 150 (5 s in) is stopped for 5 s.
    loop.run_until(20 * k_s, 3 * k_ms, 150, 5 * k_s);
    EXPECT_EQ(loop.schedule.restarts(), 1);
    const Nanos resumed = loop.begun[150];
    EXPECT_EQ(resumed, loop.begun[149] + 3 * k_ms + 5 * k_s);
    // No burst: the 0.3 s after the stall hold the 9 or 10 frames of 0.3 s, not 150.
    const long burst = loop.begun_between(resumed, resumed + 300 * k_ms);
    EXPECT_GE(burst, 9);
    EXPECT_LE(burst, 10);
    // And from there on, one frame a period on the new grid.
    for (std::size_t i = 151; i < loop.begun.size(); ++i)
        ASSERT_EQ(loop.begun[i] - resumed, (static_cast<Nanos>(i) - 150) * k_s / 30) << i;
    // 20 s of wall time less the 5 s lost: 15 s of frames.
    EXPECT_NEAR(static_cast<double>(loop.begun.size()), 15 * 30, 1);
}

TEST(FrameSchedule, a_slow_frame_is_made_up_by_the_next_ones_on_the_same_grid) {
    FakeLoop loop;
    loop.schedule.start(0);
    // One frame takes 80 ms (2.4 periods): the next two start at once, then the grid holds.
    loop.run_until(2 * k_s, 3 * k_ms, 10, 77 * k_ms);
    EXPECT_EQ(loop.schedule.restarts(), 0);
    EXPECT_EQ(loop.begun.size(), 60U);
    EXPECT_EQ(loop.begun[10], loop.begun[9] + 80 * k_ms);
    EXPECT_EQ(loop.begun[11], loop.begun[10] + 3 * k_ms);
    for (std::size_t i = 12; i < loop.begun.size(); ++i)
        ASSERT_EQ(loop.begun[i], static_cast<Nanos>(i) * k_s / 30) << i;
}

TEST(FrameSchedule, a_loop_woken_at_sixty_hertz_runs_every_other_refresh) {
    // Refreshes every 16.7 ms with up to 1 ms of jitter; a frame runs at the refresh that comes
    // within 4 ms of its time.
    FrameSchedule s(30);
    const Nanos refresh = k_s / 60;
    s.start(5 * k_ms);
    long frames = 0;
    Nanos last = -k_s;
    for (long i = 0; i < 60 * 10; ++i) {
        const Nanos now = 5 * k_ms + i * refresh + (i % 3 - 1) * k_ms;
        if (!s.due(now, 4 * k_ms)) continue;
        s.begin_frame(now);
        ++frames;
        EXPECT_GE(now - last, 2 * refresh - 2 * k_ms) << i;
        last = now;
    }
    EXPECT_EQ(frames, 300);
    EXPECT_EQ(s.restarts(), 0);
}

}  // namespace
}  // namespace lirik
