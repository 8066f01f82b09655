#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/player_run.h"

namespace lirik::testing {
namespace {

// The whole road twice through the list's own taps: row 3 opened, paused with the on-screen
// key, left by Back while paused, then opened again. The second visit must start exactly as the
// first did, though the first reached the list with the pause still set.
TEST(GlobalState, a_visit_left_paused_by_back_gives_the_next_visit_of_the_slot_the_same_start) {
    headless::SimOptions options;
    options.ads.outcome = headless::AdScript::Outcome::silent;  // no ad answer to tell visits apart
    const content::Pack pack = player_pack();
    std::string error;
    auto sim = headless::Simulator::create(pack, options, error);
    ASSERT_TRUE(sim) << error;
    const auto script = headless::parse_script(
        "5 tap 100 320\n"   // row 3; the player starts at the end of frame 6
        "56 tap 800 450\n"  // the on-screen key lifts in the player's frame 51
        "70 key 8\n"        // Back; the list starts at the end of frame 75
        "100 tap 100 320\n",
        "road");
    ASSERT_FALSE(script.error) << *script.error;
    sim->set_script(script.events);

    constexpr long k_compared = 45;  // player frames of each visit, all before the pause
    std::vector<std::vector<nlohmann::json>> visits;
    double jalan_before_list = -1;
    while (sim->frame() < 150) {
        sim->step();
        nlohmann::json frame = sim->trace_frame();
        if (frame["changed_to"] == "room3") visits.emplace_back();
        if (frame["screen"] == "room3" && frame["changed_to"] == "room_menu") {
            ASSERT_EQ(sim->frame(), 75);
            EXPECT_EQ(frame["globals"]["jalan"], 0) << "the list set-up cleared the pause";
            EXPECT_TRUE(frame["flags"].empty());
        } else if (frame["screen"] == "room3") {
            if (visits.size() == 1) jalan_before_list = frame["globals"]["jalan"];
            frame.erase("frame");
            if (visits.back().size() < k_compared) visits.back().push_back(frame);
        }
    }
    EXPECT_EQ(jalan_before_list, 1) << "Back leaves the pause to the list";
    ASSERT_EQ(visits.size(), 2u);
    ASSERT_EQ(visits[0].size(), static_cast<std::size_t>(k_compared));
    ASSERT_EQ(visits[1].size(), static_cast<std::size_t>(k_compared));
    for (long n = 0; n < k_compared; ++n)
        ASSERT_EQ(visits[1][static_cast<std::size_t>(n)], visits[0][static_cast<std::size_t>(n)])
            << "player frame " << n + 1;
    EXPECT_EQ(visits[1].front()["flags"], nlohmann::json::array({3}));
    EXPECT_EQ(visits[1].back()["globals"]["jalan"], 0) << "the second visit runs";
}

}  // namespace
}  // namespace lirik::testing
