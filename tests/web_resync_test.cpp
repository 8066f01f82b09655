// After a stall the page puts the song's track back on the clock the frame just run shows: a
// stop and a play from there (not from the start position the player keeps, a frame or two
// behind it); never while paused, never for a track that no longer plays.
#include <gtest/gtest.h>

#include "platform/web/resync/after_stall.h"
#include "support/player_run.h"

namespace lirik::testing {
namespace {

TEST(ResyncAfterStall, stops_and_replays_the_playing_track_from_the_clock_unless_paused) {
    struct Case {
        const char* name;
        bool paused;
        bool ended;
        bool replays;  // in the next frame, before the frame's own calls
    };
    const Case cases[] = {
        {"running", false, false, true},
        {"paused", true, false, false},
        {"after the track ended", false, true, false},
    };
    for (const Case& c : cases) {
        // A track that ends a few frames before, while the player waits to return to the list.
        PlayerRun run(2, {}, player_pack(c.ended ? 114.0 / 30 : k_long_song));
        if (c.paused) run.pause_key(100);
        run.run_to(120);
        ASSERT_TRUE(run.on_player()) << c.name;
        // From the clock frame 120 showed, whatever start position the track had.
        const double clock = run.globals().waktu;
        ASSERT_DOUBLE_EQ(clock, c.paused ? clock_after(99) : clock_after(119)) << c.name;
        run.sim().audio().set_start_position("sound11", 1.0);
        web::put_track_back_on_clock(run.globals(), run.sim().audio());
        run.step();
        const auto& calls = run.calls();
        const std::vector<std::string> expected =
            c.replays ? std::vector<std::string>{"stop sound11", play_call("sound11", clock)}
                      : std::vector<std::string>{};
        const std::vector<std::string> first(
            calls.begin(),
            calls.begin() + static_cast<long>(std::min(calls.size(), expected.size())));
        EXPECT_EQ(first, expected) << c.name << ": " << ::testing::PrintToString(calls);
        if (!c.replays) {
            EXPECT_EQ(run.count_calls_starting("stop sound11") + run.count_calls_starting("play"),
                      0)
                << c.name;
        }
    }
}

}  // namespace
}  // namespace lirik::testing
