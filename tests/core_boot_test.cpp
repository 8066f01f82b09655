// Boot and the screens' set-up code: what the first frame and each screen's start reset.
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "platform/headless/simulator.h"
#include "support/packs.h"

namespace lirik::testing {
namespace {

using headless::Simulator;

// Drives a headless simulator on a minimal pack and compares state from before and after a
// screen's set-up code has run. boot creates the simulator without running a frame, so a test can
// first dirty globals, flags and audio and then see what survives. One step runs the boot screen
// and enters the list; the player is entered directly with enter_screen. A failed creation is
// recorded but does not stop the test here.
std::unique_ptr<Simulator> boot(const content::Pack& pack) {
    std::string error;
    auto sim = Simulator::create(pack, {}, error);
    EXPECT_TRUE(sim) << error;
    return sim;
}

// Compares whole strings, so a call is found only under its exact recorded text.
bool called(const Simulator& sim, const std::string& call) {
    const auto& calls = sim.last_calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(Boot, frame_1_runs_on_the_boot_screen_and_its_end_starts_the_list) {
    const content::Pack pack = minimal_pack();
    auto sim = boot(pack);
    EXPECT_EQ(sim->world().screen_name(), "room2");
    EXPECT_FALSE(sim->system().intermediate_surface());
    sim->step();
    // The frame ran on room2, while screen_name below already gives the screen entered at the
    // frame's end.
    EXPECT_EQ(sim->world().last_frame_screen(), "room2");
    EXPECT_EQ(sim->world().last_change(), "room_menu");
    EXPECT_EQ(sim->world().screen_name(), "room_menu");
    EXPECT_TRUE(sim->system().power_saving()) << "only phones switch power saving off";
}

TEST(Boot, phones_switch_power_saving_off) {
    const content::Pack pack = minimal_pack();
    for (Os os : {Os::android, Os::ios}) {
        std::string error;
        headless::SimOptions options;
        options.os = os;
        auto sim = Simulator::create(pack, options, error);
        ASSERT_TRUE(sim) << error;
        EXPECT_FALSE(sim->system().power_saving()) << os_name(os);
    }
}

TEST(ListSetUp, resets_the_globals_stops_audio_clears_every_flag_and_rewinds_tracks_0_to_24) {
    const content::Pack pack = minimal_pack();
    auto sim = boot(pack);
    core::Globals& g = sim->globals();
    // These values are made non-zero before the frame, so a reset that did not happen shows in the
    // checks after it.
    g.waktu = 12.5;
    g.jalan = 1;
    g.gerak = 7;
    for (int slot = 1; slot <= 30; ++slot)
        g.flag(slot) = 1;
    for (int track = 0; track < 25; ++track)
        sim->audio().set_start_position(catalogue::listed_track(track), 42);
    sim->audio().set_start_position("sound28", 42);
    sim->audio().play("sound12");

    sim->step();
    EXPECT_EQ(g.waktu, 0);
    EXPECT_EQ(g.jalan, 0);
    EXPECT_EQ(g.gerak, 0);
    EXPECT_EQ(g.panjang, 0);
    EXPECT_TRUE(g.selected_slots().empty());
    EXPECT_TRUE(called(*sim, "stop_all"));
    EXPECT_FALSE(sim->audio().is_playing("sound12"));
    for (int track = 0; track < 25; ++track)
        EXPECT_EQ(sim->audio().start_position(catalogue::listed_track(track)), 0) << track;
    EXPECT_EQ(sim->audio().start_position("sound28"), 42) << "a dormant slot's own track";
}

TEST(PlayerSetUp, makes_the_pause_key_and_resets_the_clock_but_not_the_pause_state_or_flags) {
    const content::Pack pack = minimal_pack();
    auto sim = boot(pack);
    // The list's set-up has to run before the values below are set, because it would clear jalan
    // and the flags again.
    sim->step();
    core::Globals& g = sim->globals();
    g.waktu = 3;
    g.gerak = 2;
    g.panjang = 0;
    g.jalan = 1;
    g.flag(30) = 1;
    // No step follows: the checks see what the set-up did inside this call, before any player
    // frame.
    sim->world().enter_screen("room3");

    EXPECT_EQ(g.waktu, 0);
    EXPECT_EQ(g.gerak, 0);
    EXPECT_EQ(g.jalan, 1);
    EXPECT_EQ(g.selected_slots(), std::vector<int>{30});
    ASSERT_EQ(sim->world().on_screen_keys().size(), 1u);
    const OnScreenKey& key = sim->world().on_screen_keys()[0];
    EXPECT_EQ(key.key, 75);
    // The key runs past the 850 by 500 interface: 730 + 200 = 930 and 390 + 200 = 590.
    EXPECT_EQ(key.rect.x, 730);
    EXPECT_EQ(key.rect.y, 390);
    EXPECT_EQ(key.rect.w, 200);
    EXPECT_EQ(key.rect.h, 200);
    EXPECT_EQ(sim->world().interface_size().w, 850);
    EXPECT_EQ(sim->world().interface_size().h, 500);
}

}  // namespace
}  // namespace lirik::testing
