/*
 * Checks the periodic stop and replay that bring a playing track back to the clock. The stops fall
 * in frames 200, 600 and 1000, counted from the start of the screen. In the step phase the start
 * positions of the listed tracks are set to the clock, and a replay in the timer pass of a later
 * frame begins from there, so the tests read the clock one frame ahead. A stop that falls into a
 * pause is left out, and a replay needs a track that was still playing.
 */
#include <gtest/gtest.h>

#include <optional>

#include "catalogue/catalogue.h"
#include "support/player_run.h"

namespace lirik::testing {
namespace {

long index_of(const std::vector<std::string>& calls, const std::string& call) {
    // Gives -1 for a call that wasn't made, so callers must rule that out before comparing
    // positions.
    const auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : it - calls.begin();
}

// The frames in which the track was stopped, up to `last`.
std::vector<long> stops(PlayerRun& run, long last, std::string_view track) {
    std::vector<long> frames;
    // Goes one frame at a time, because the recorded calls cover just the latest frame, and ends
    // early if the player screen goes.
    while (run.frame() < last && run.on_player()) {
        run.step();
        if (run.called("stop " + std::string(track))) frames.push_back(run.frame());
    }
    return frames;
}

// The start position was set in the step of the frame before the replay, to the clock that
// musik_1 found there: object1 had sampled that frame's clock already.
TEST(Resync, stops_and_replays_the_track_in_one_timer_pass_from_the_clock_of_the_frame_before) {
    PlayerRun run(5);
    const std::string track = "sound14";
    for (long cycle : {200, 600, 1000}) {
        run.run_to(cycle - 1);
        // Has to be read before the run enters the cycle's frame, whose step samples a newer
        // clock. For cycle 200 this is the clock of 198 running frames.
        const double clock_before = run.globals().waktu;
        EXPECT_EQ(run.count_calls_starting("stop"), 0) << "frame " << cycle - 1;
        run.run_to(cycle);
        EXPECT_NEAR(run.globals().waktu - clock_before, clock_after(1), 1e-9);
        const auto& calls = run.calls();
        const long stop = index_of(calls, "stop " + track);
        const long play = index_of(calls, play_call(track, clock_before));
        const long follower = index_of(calls, "resume_all");
        // A missing stop has index -1, and a play at index 0 would then pass the next check.
        ASSERT_GE(stop, 0) << "frame " << cycle;
        EXPECT_EQ(play, stop + 1) << ::testing::PrintToString(calls);
        EXPECT_LT(play, follower) << "before the step phase";
        // One position means that the old playback is gone and doesn't sound along with the new
        // one.
        EXPECT_EQ(run.sim().audio().positions(track).size(), 1u);
        EXPECT_TRUE(run.has("object74")) << "the end watcher was not fooled";
        run.run_to(cycle + 1);
        EXPECT_EQ(run.count_calls_starting("play"), 0);
    }
    EXPECT_FALSE(run.has("kembali_kemenu"));
}

TEST(Resync, a_pause_over_the_stop_skips_that_cycle_without_shifting_the_next) {
    PlayerRun run(5);
    // The pause from 150 to 250 covers the stop of 200. A timer that stood still for those 100
    // frames would stop the track in 300; this one keeps to 600 and 1000.
    run.pause_key(150);
    run.pause_key(250);
    EXPECT_EQ(stops(run, 1000, "sound14"), (std::vector<long>{600, 1000}));
    EXPECT_TRUE(run.on_player());
}

TEST(Resync, a_song_shorter_than_the_first_stop_is_never_resynchronised) {
    headless::SimOptions options;
    options.track_seconds = 6.0;  // 180 frames
    PlayerRun run(5, options);
    long plays = 0;
    // After 180 frames of sound and the ten-frame wait for the list, the screen is gone before
    // frame 200 could stop the track.
    while (run.on_player() && run.frame() < 400) {
        run.step();
        plays += run.count_calls_starting("play");
        EXPECT_EQ(run.count_calls_starting("stop sound"), 0) << "frame " << run.frame();
    }
    EXPECT_EQ(plays, 0);
    EXPECT_FALSE(run.on_player()) << "it simply ended";
}

// The replay is a restart of a playing track: one that Back silenced, or that ended, in the
// frames before a stop is not started again.
TEST(Resync, a_track_that_no_longer_plays_at_the_stop_is_not_started_again) {
    struct Case {
        const char* name;
        std::optional<long> back;
        std::optional<double> track_seconds;
    };
    // In all three cases the timer of frame 200 still runs: the earliest Back, in 195, needs five
    // frames to bring the list, and the song that ends after 196 frames is followed by a wait of
    // ten.
    const Case cases[] = {
        {"Back five frames before", 195, std::nullopt},
        {"Back the frame before", 199, std::nullopt},
        {"the song ended four frames before", std::nullopt, 196.0 / 30.0},
    };
    for (const Case& c : cases) {
        headless::SimOptions options;
        options.track_seconds = c.track_seconds;
        PlayerRun run(5, options);
        if (c.back) run.back(*c.back);
        long plays = 0, stops_of_the_track = 0;
        while (run.frame() < 200) {
            run.step();
            plays += run.count_calls_starting("play");
            // Names the track in full, because the stop_all of Back begins with "stop" as well.
            stops_of_the_track += run.count_calls_starting("stop sound14");
        }
        EXPECT_EQ(stops_of_the_track, 1) << c.name << ": the stop still comes";
        EXPECT_EQ(plays, 0) << c.name;
        EXPECT_TRUE(run.sim().audio().playing().empty()) << c.name;
    }
}

TEST(Resync, keeps_every_listed_track_starting_at_the_clock_and_the_list_puts_them_back_to_0) {
    PlayerRun run(5);
    run.run_to(120);
    const double clock = clock_after(119);  // this frame's, sampled by object1
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        EXPECT_NEAR(run.sim().audio().start_position(catalogue::listed_track(track)), clock, 1e-9)
            << track;
    // The start position is set for the listed tracks, and this one is not among them.
    EXPECT_EQ(run.sim().audio().start_position("sound28"), 0) << "a dormant slot's own track";
    EXPECT_NEAR(run.vars_of("musik_1")["seconds"].get<double>(), clock, 1e-6);

    // The list follows in frame 135. Without the reset there, a track played next would begin part
    // of the way in.
    run.back(130);
    run.run_to(135);
    ASSERT_EQ(run.world().screen_name(), "room_menu");
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        EXPECT_EQ(run.sim().audio().start_position(catalogue::listed_track(track)), 0) << track;
}

}  // namespace
}  // namespace lirik::testing
