// After a stall the page puts the song's track back on the clock as the resynchroniser does: a
// stop and a play from the start position the player keeps at the clock; never while paused,
// never for a track that no longer plays.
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
        std::vector<std::string> calls;  // in the next frame, before the frame's own
    };
    const double clock = clock_after(119);  // what musik_1 found in frame 120
    const Case cases[] = {
        {"running", false, false, {"stop sound11", play_call("sound11", clock)}},
        {"paused", true, false, {}},
        {"after the track ended", false, true, {}},
    };
    for (const Case& c : cases) {
        // A track that ends a few frames before, while the player waits to return to the list.
        PlayerRun run(2, {}, player_pack(c.ended ? 114.0 / 30 : k_long_song));
        if (c.paused) run.pause_key(100);
        run.run_to(120);
        ASSERT_TRUE(run.on_player()) << c.name;
        web::put_track_back_on_clock(run.globals(), run.sim().audio());
        run.step();
        const auto& calls = run.calls();
        const std::vector<std::string> first(
            calls.begin(),
            calls.begin() + static_cast<long>(std::min(calls.size(), c.calls.size())));
        EXPECT_EQ(first, c.calls) << c.name << ": " << ::testing::PrintToString(calls);
        if (c.calls.empty()) {
            EXPECT_EQ(run.count_calls_starting("stop sound11") + run.count_calls_starting("play"),
                      0)
                << c.name;
        }
    }
}

}  // namespace
}  // namespace lirik::testing
