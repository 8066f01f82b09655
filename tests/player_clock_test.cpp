/*
 * Checks the playback clock, the global waktu, from two sides. One group runs the whole player
 * screen, schedules its pauses before the first frame and compares the clock with the number of
 * frames that ran. The other builds a bare screen with one mover and chosen samplers, so that the
 * writers of the clock can be told apart by their factor. In both, the clock shows movement
 * finished in earlier frames, so a check after frame n counts the frames before n and not n
 * itself.
 */
#include <gtest/gtest.h>

#include "player/debug_sampler.h"
#include "player/register.h"
#include "runtime/value.h"
#include "support/player_run.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

struct ClockCase {
    const char* name;
    long pause_at, resume_at;  // player frames of the key releases; 0 for none
};

// Running in a frame's step phase unless a pause key came in or before it and no resume yet.
bool running_in(const ClockCase& c, long frame) {
    // A pause_at of 0 has to be ruled out first, since frame >= 0 would otherwise make each frame
    // of a never paused run count as paused. With 10 and 11, frame 10 is paused and frame 11 runs,
    // because the resume frame itself counts as running.
    const bool paused = c.pause_at && frame >= c.pause_at && (!c.resume_at || frame < c.resume_at);
    return !paused;
}

TEST(PlaybackClock, shows_two_mover_units_per_earlier_running_frame_through_pauses_and_resumes) {
    const ClockCase cases[] = {
        {"never paused", 0, 0},
        {"paused in 10, resumed in 40", 10, 40},
        {"paused and resumed in consecutive frames", 10, 11},
        {"paused in the first frame", 1, 5},
        {"paused for good", 20, 0},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run(1);
        if (c.pause_at) run.pause_key(c.pause_at);
        if (c.resume_at) run.pause_key(c.resume_at);
        long earlier_running = 0;
        for (long n = 1; n <= 80; ++n) {
            run.run_to(n);
            ASSERT_NEAR(run.globals().waktu, clock_after(earlier_running), 1e-9) << "frame " << n;
            // Counted after the check, because the movement of frame n first shows in frame n + 1.
            // With a pause in 10 and a resume in 40, the clock stays at 9 running frames up to and
            // including frame 40 and shows 10 in frame 41.
            if (running_in(c, n)) ++earlier_running;
        }
    }
}

TEST(PlaybackClock, holds_the_value_of_the_pause_frame_and_loses_one_frame_to_a_quick_toggle) {
    PlayerRun run(1);
    run.pause_key(10);
    run.pause_key(11);
    run.run_to(10);
    const double at_pause = run.globals().waktu;
    EXPECT_NEAR(at_pause, clock_after(9), 1e-9);
    run.run_to(11);
    EXPECT_EQ(run.globals().waktu, at_pause) << "the resume frame still shows the held value";
    run.run_to(12);
    EXPECT_NEAR(run.globals().waktu, at_pause + clock_after(1), 1e-9);
    // Of the 99 frames before frame 100, frame 10 alone was paused, which leaves 98.
    run.run_to(100);
    EXPECT_NEAR(run.globals().waktu, clock_after(98), 1e-9) << "exactly one frame's advance lost";
}

TEST(PlaybackClock, the_mover_stands_still_while_paused) {
    PlayerRun run(1);
    run.pause_key(5);
    run.run_to(50);
    const Entity* mover = nullptr;
    for (const auto& e : run.world().entities())
        if (e->kind() == "object46") mover = e.get();
    ASSERT_NE(mover, nullptr);
    // Four running frames of two units each give 8; the pause in frame 5 takes hold before that
    // frame's movement.
    EXPECT_EQ(mover->x, 8) << "moved at the end of frames 1 to 4 only";
    EXPECT_EQ(mover->hspeed, 0);
}

// The samplers on a bare screen, in a chosen order: the last writer of the frame wins.
struct SamplerOrder {
    const char* name;
    std::vector<std::string> samplers;
    // Clock value per unit of the mover's travel.
    double factor;
};

TEST(ClockSamplers, the_last_sampler_to_step_decides_the_clock_of_the_frame) {
    const SamplerOrder orders[] = {
        {"the fine sampler alone", {"object1"}, 0.01667},
        {"the coarse sampler alone", {"sound_track"}, 0.0167},
        {"coarse last", {"object1", "sound_track"}, 0.0167},
        {"fine last", {"sound_track", "object1"}, 0.01667},
        {"resynchroniser last", {"sound_track", "musik_1"}, 0.01667},
    };
    for (const SamplerOrder& order : orders) {
        SCOPED_TRACE(order.name);
        TestWorld t;
        player::register_kinds(t.kinds);
        ScreenDef screen;
        screen.name = "room3";
        screen.placed.push_back(placed("object46"));
        for (const std::string& kind : order.samplers)
            screen.placed.push_back(placed(kind));
        t.start({screen});
        // Frame 31 samples the travel of the 30 frames before it, 60 units: 1.0002 with the fine
        // factor and 1.002 with the coarse one, a gap far wider than the tolerance.
        t.frames(31);
        EXPECT_NEAR(t.globals.waktu, 60 * order.factor, 1e-9) << "30 running frames";
    }
}

// object1 samples ahead of musik_1 with or without its overlay, so musik_1 finds this frame's
// clock.
TEST(ClockSamplers, the_sampler_ahead_of_musik_1_shows_its_debug_overlay_only_when_asked_for) {
    PlayerRun plain(1);
    std::vector<std::string> samplers;
    for (const auto& e : plain.world().entities())
        if (e->kind() == "object1" || e->kind() == "musik_1" || e->kind() == "sound_track")
            samplers.push_back(e->kind());
    // One comparison covers both presence and order: a sound_track entry or a musik_1 ahead of
    // object1 fails it.
    EXPECT_EQ(samplers, (std::vector<std::string>{"object1", "musik_1"}))
        << "sound_track's fast clock would pull the pointers off";
    plain.run_to(2);
    for (const DrawOp& op : plain.world().last_drawing().ops)
        EXPECT_NE(op.by, "object1");

    headless::SimOptions options;
    options.debug_overlay = true;
    PlayerRun run(1, options);
    ASSERT_TRUE(run.has("object1"));
    run.run_to(2);
    std::vector<TextOp> overlay;
    for (const DrawOp& op : run.world().last_drawing().ops)
        if (op.by == "object1") overlay.push_back(std::get<TextOp>(op.what));
    ASSERT_EQ(overlay.size(), 2u);
    // In frame 2 one running frame lies behind, so the clock is 2 * 0.01667 = 0.03334, written
    // with two decimals.
    EXPECT_EQ(overlay[0].text, "0.03");
    EXPECT_EQ(overlay[0].x, 100);
    EXPECT_EQ(overlay[0].y, 100);
    EXPECT_EQ(overlay[1].text, "0");
    EXPECT_EQ(overlay[1].x, 50);
    EXPECT_EQ(overlay[1].y, 50);
    EXPECT_EQ(overlay[0].halign, HAlign::centre) << "the alignment the lyric sheet left";
}

TEST(ClockSamplers, the_overlay_writes_whole_numbers_plainly_and_others_with_two_decimals) {
    // 59.999 shows that the decimals are rounded and not cut off.
    const std::pair<double, const char*> cases[] = {
        {0, "0"}, {12, "12"}, {0.03334, "0.03"}, {6.6, "6.60"}, {59.999, "60.00"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(player::overlay_number(value), text) << value;
}

}  // namespace
}  // namespace lirik::testing
