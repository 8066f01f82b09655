#include "platform/web/schedule/frame_deadlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace lirik::web {
namespace {

// Calls at a display's rate for `seconds`, with a small repeating jitter on each vsync time;
// returns the times of the calls that ran an app frame.
std::vector<double> run_display(FrameDeadlines& d, double hz, double seconds, double jitter_ms) {
    std::vector<double> ran;
    const double interval = 1000.0 / hz;
    const int calls = static_cast<int>(seconds * hz);
    for (int i = 0; i < calls; ++i) {
        const double t = 1000 + i * interval + ((i % 3) - 1) * jitter_ms;
        if (d.due(t)) ran.push_back(t);
    }
    return ran;
}

TEST(FrameDeadlines, every_display_rate_runs_thirty_frames_a_second_each_near_its_deadline) {
    struct Case {
        double hz;
        double jitter_ms;
    };
    for (const Case c :
         {Case{60, 0}, Case{60, 1.5}, Case{90, 1}, Case{120, 0.5}, Case{144, 0.5}, Case{30, 0}}) {
        SCOPED_TRACE(c.hz);
        FrameDeadlines d(30);
        const std::vector<double> ran = run_display(d, c.hz, 20, c.jitter_ms);
        // 20 s at 30 frames a second, frame 0 included; no drift over the run.
        EXPECT_NEAR(static_cast<double>(ran.size()), 601, 1);
        const double interval = 1000.0 / c.hz;
        for (std::size_t n = 0; n < ran.size(); ++n) {
            const double deadline = ran.front() + n * 1000.0 / 30;
            EXPECT_GE(ran[n], deadline - FrameDeadlines::k_early_ms - c.jitter_ms) << n;
            EXPECT_LT(ran[n], deadline + interval + c.jitter_ms) << n;
        }
    }
}

TEST(FrameDeadlines, a_slow_frame_is_made_up_one_frame_per_call_and_the_schedule_holds) {
    FrameDeadlines d(30);
    const double interval = 1000.0 / 60;
    std::vector<double> times;
    for (int i = 0; i < 20; ++i)
        times.push_back(i * interval);
    // One animation frame 70 ms late (the app stalled), then the display goes on.
    const double stalled = times.back() + 70;
    for (int i = 1; i <= 20; ++i)
        times.push_back(stalled + i * interval);
    long ran = 0;
    for (const double t : times)
        ran += d.due(t) ? 1 : 0;
    // Every deadline up to the last call got its frame: none skipped, none doubled, no restart.
    const double last = times.back() + FrameDeadlines::k_early_ms;
    EXPECT_EQ(d.restarts(), 0);
    EXPECT_EQ(d.frame(), static_cast<std::int64_t>(std::floor(last / (1000.0 / 30))));
    EXPECT_EQ(ran, d.frame() + 1);
}

TEST(FrameDeadlines, a_frame_more_than_a_few_frames_late_starts_the_schedule_from_now) {
    FrameDeadlines d(30);
    EXPECT_TRUE(d.due(0));
    EXPECT_TRUE(d.due(33.4));
    // Half a second with no animation frames (a throttled tab).
    EXPECT_TRUE(d.due(533));
    EXPECT_EQ(d.restarts(), 1);
    EXPECT_EQ(d.frame(), 0);
    // A stall, not a run the page began: the audio puts its sound back on the clock.
    EXPECT_FALSE(d.new_run());
    EXPECT_EQ(d.schedule().last_due(), 533'000'000);
    EXPECT_FALSE(d.due(550));
    EXPECT_TRUE(d.due(566.4));
    EXPECT_EQ(d.frame(), 1);
}

// How late each frame began, for the sound started in it: the first of a run and a restart
// count as on time, an early one too.
TEST(FrameDeadlines, each_frame_says_how_late_it_began) {
    FrameDeadlines d(30);
    const struct {
        double at_ms, lateness_ms;
    } calls[] = {{0, 0}, {31, 0}, {70, 70 - 2000.0 / 30}, {105, 105 - 3000.0 / 30}, {700, 0}};
    for (const auto& c : calls) {
        SCOPED_TRACE(c.at_ms);
        ASSERT_TRUE(d.due(c.at_ms));
        EXPECT_NEAR(d.lateness_seconds(), c.lateness_ms / 1000, 1e-9);
    }
}

TEST(FrameDeadlines, a_restart_runs_a_frame_at_the_next_call_and_counts_from_there) {
    FrameDeadlines d(30);
    EXPECT_TRUE(d.due(0));
    EXPECT_FALSE(d.due(16.7));
    d.restart();
    EXPECT_TRUE(d.due(20));
    EXPECT_TRUE(d.new_run()) << "the sound waited with the page";
    EXPECT_FALSE(d.due(36.7));
    EXPECT_TRUE(d.due(53.4));
    EXPECT_EQ(d.restarts(), 0);
}

}  // namespace
}  // namespace lirik::web
