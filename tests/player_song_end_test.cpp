/*
 * Checks the two ways from the player back to the list. When the track falls silent, the watcher
 * object74 gives way to kembali_kemenu and the list follows ten frames later; Back stops all audio
 * and brings the list five frames after its latest release. A paused track still counts as
 * playing, so a pause holds off the first way but not the second. The tests shorten the tracks
 * where the end of a song is wanted and step frame by frame to find the exact frame of the change.
 */
#include <gtest/gtest.h>

#include "support/player_run.h"

namespace lirik::testing {
namespace {

headless::SimOptions short_tracks(double seconds) {
    headless::SimOptions options;
    options.track_seconds = seconds;
    return options;
}

// The player frame in which the change to the list took effect; 0 if none within `limit`.
long run_until_list(PlayerRun& run, long limit) {
    while (run.frame() < limit) {
        // Single steps make the returned frame exact. The result 0 can't be mistaken for one,
        // since the first step is frame 1.
        run.step();
        if (run.world().last_change() == "room_menu") return run.frame();
    }
    return 0;
}

TEST(SongEnd, the_list_comes_ten_frames_after_the_first_frame_without_sound) {
    for (double seconds : {1.0, 2.5, 4.0}) {
        SCOPED_TRACE(seconds);
        PlayerRun run(3, short_tracks(seconds));
        long first_silent = 0;
        while (!first_silent && run.frame() < 1000) {
            // Asked before the step, so first_silent is the first frame that begins without sound;
            // a track that runs out during frame n makes it n + 1.
            const bool playing_before = run.sim().audio().is_playing("sound12");
            run.step();
            if (!playing_before) first_silent = run.frame();
            ASSERT_EQ(run.world().last_change(), std::nullopt) << "frame " << run.frame();
        }
        ASSERT_GT(first_silent, 1);
        EXPECT_TRUE(run.has("kembali_kemenu"));
        EXPECT_FALSE(run.has("object74")) << "the watcher goes once it has seen silence";
        // The limit leaves ten frames to spare, so a late change is reported with its frame and
        // not as 0.
        EXPECT_EQ(run_until_list(run, first_silent + 20), first_silent + 10);
    }
}

TEST(SongEnd, a_paused_song_never_ends_by_itself) {
    PlayerRun run(3, short_tracks(2));
    run.pause_key(30);
    // Unpaused, the two seconds would be over after 60 frames.
    EXPECT_EQ(run_until_list(run, 5000), 0);
    EXPECT_TRUE(run.on_player());
    EXPECT_TRUE(run.sim().audio().is_playing("sound12"));
    EXPECT_TRUE(run.has("object74"));
}

struct BackCase {
    const char* name;
    bool paused;
    std::vector<long> backs;
    long list_at;
};

TEST(Back, returns_to_the_list_five_frames_after_the_last_release) {
    // Each release starts the five frames again, so 50, 52 and 54 lead to 59. That is still ahead
    // of the watcher's own wait, which began with the silence of frame 50 and would end in 60.
    const BackCase cases[] = {
        {"running", false, {50}, 55},
        {"paused", true, {50}, 55},
        {"running, Back again", false, {50, 53}, 58},
        {"paused, Back three times", true, {50, 52, 54}, 59},
    };
    for (const BackCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run(3);
        if (c.paused) run.pause_key(20);
        for (long at : c.backs)
            run.back(at);
        run.run_to(c.backs.front());
        EXPECT_TRUE(run.called("stop_all"));
        EXPECT_FALSE(run.sim().audio().is_playing("sound12"));
        EXPECT_TRUE(run.has("kembali_kemenu")) << "the watcher heard the silence too";
        EXPECT_EQ(run_until_list(run, 200), c.list_at);
    }
}

TEST(Back, its_zero_clock_is_sampled_again_in_the_same_frame) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "paused" : "running");
        PlayerRun run(3);
        if (paused) run.pause_key(20);
        run.back(50);
        run.run_to(50);
        // Paused in 20, the mover ran in frames 1 to 19; otherwise it ran in the 49 frames before
        // this one.
        const long running_frames = paused ? 19 : 49;
        // The clock is worked out from the mover's whole travel, so one sampling after Back's zero
        // restores the full value and doesn't start again from 0.
        EXPECT_NEAR(run.globals().waktu, clock_after(running_frames), 1e-9);
        EXPECT_EQ(run.globals().panjang, 0);
        run.run_to(52);
        EXPECT_NEAR(run.globals().waktu, clock_after(paused ? 19 : 51), 1e-9)
            << "the clock goes on until the list";
    }
}

TEST(SongEnd, a_dormant_slot_spawns_and_plays_nothing_and_the_list_comes_ten_frames_later) {
    for (int slot : {26, 28, 30}) {
        SCOPED_TRACE(slot);
        PlayerRun run(slot);
        EXPECT_FALSE(run.has("lyric_sheet"));
        EXPECT_TRUE(run.sim().audio().playing().empty());
        run.run_to(1);
        EXPECT_EQ(run.count_calls_starting("play"), 0);
        EXPECT_TRUE(run.has("kembali_kemenu")) << "silence in the first frame";
        // Frame 1 is already silent, and the wait of ten puts the list in frame 11.
        EXPECT_EQ(run_until_list(run, 50), 11);
    }
}

}  // namespace
}  // namespace lirik::testing
