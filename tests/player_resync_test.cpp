#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "player_fixture.h"

namespace lirik::testing {
namespace {

long index_of(const std::vector<std::string>& calls, const std::string& call) {
    const auto it = std::find(calls.begin(), calls.end(), call);
    return it == calls.end() ? -1 : it - calls.begin();
}

// The frames in which the track was stopped, up to `last`.
std::vector<long> stops(PlayerRun& run, long last, std::string_view track) {
    std::vector<long> frames;
    while (run.frame() < last && run.on_player()) {
        run.step();
        if (run.called("stop " + std::string(track))) frames.push_back(run.frame());
    }
    return frames;
}

// The start position was set in the step of the frame before the replay, to the clock that
// musik_1 found there: the value of two frames before.
TEST(Resync, stops_and_replays_the_track_in_one_timer_pass_from_the_clock_before_its_last_step) {
    PlayerRun run(5);
    const std::string track = "sound14";
    for (long cycle : {200, 600, 1000}) {
        run.run_to(cycle - 2);
        const double clock_before = run.globals().waktu;
        run.run_to(cycle - 1);
        EXPECT_EQ(run.count_calls_starting("stop"), 0) << "frame " << cycle - 1;
        run.run_to(cycle);
        EXPECT_NEAR(run.globals().waktu - clock_before, clock_after(2), 1e-9);
        const auto& calls = run.calls();
        const long stop = index_of(calls, "stop " + track);
        const long play = index_of(calls, play_call(track, clock_before));
        const long follower = index_of(calls, "resume_all");
        ASSERT_GE(stop, 0) << "frame " << cycle;
        EXPECT_EQ(play, stop + 1) << ::testing::PrintToString(calls);
        EXPECT_LT(play, follower) << "before the step phase";
        EXPECT_EQ(run.sim().audio().positions(track).size(), 1u);
        EXPECT_TRUE(run.has("object74")) << "the end watcher was not fooled";
        run.run_to(cycle + 1);
        EXPECT_EQ(run.count_calls_starting("play"), 0);
    }
    EXPECT_FALSE(run.has("kembali_kemenu"));
}

TEST(Resync, a_pause_over_the_stop_skips_that_cycle_without_shifting_the_next) {
    PlayerRun run(5);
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
    while (run.on_player() && run.frame() < 400) {
        run.step();
        plays += run.count_calls_starting("play");
        EXPECT_EQ(run.count_calls_starting("stop sound"), 0) << "frame " << run.frame();
    }
    EXPECT_EQ(plays, 0);
    EXPECT_FALSE(run.on_player()) << "it simply ended";
}

TEST(Resync, keeps_every_listed_track_starting_at_the_clock_and_the_list_puts_them_back_to_0) {
    PlayerRun run(5);
    run.run_to(120);
    const double previous_clock = clock_after(118);
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        EXPECT_NEAR(run.sim().audio().start_position(catalogue::listed_track(track)),
                    previous_clock, 1e-9)
            << track;
    EXPECT_EQ(run.sim().audio().start_position("sound28"), 0) << "a dormant slot's own track";
    EXPECT_NEAR(run.vars_of("musik_1")["seconds"].get<double>(), previous_clock, 1e-6);

    run.back(130);
    run.run_to(135);
    ASSERT_EQ(run.world().screen_name(), "room_menu");
    for (int track = 0; track < catalogue::k_listed_tracks; ++track)
        EXPECT_EQ(run.sim().audio().start_position(catalogue::listed_track(track)), 0) << track;
}

}  // namespace
}  // namespace lirik::testing
