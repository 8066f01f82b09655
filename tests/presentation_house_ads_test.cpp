/*
 * Drives the house ad service one frame at a time and checks what it reports and what it puts on
 * the display. A load request is answered later by a record, and taking that record is what turns
 * the interstitial ready or brings up the banner. A ready interstitial covers the app once shown,
 * and AdCard then decides for each input frame whether the card or the app gets it. The last test
 * runs the same service under a whole World, whose frame loop does the stepping that the other
 * tests do by hand.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/register.h"
#include "platform/house/ad_card.h"
#include "platform/house/house_ads.h"
#include "presentation/ad_units.h"
#include "presentation/register.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

using house::HouseAds;
using house::HouseAdsOptions;

// Runs `n` frames of the service alone: records are taken in each frame, as the frame loop does.
std::vector<AdRecord> frames(HouseAds& ads, int n) {
    // Records are taken before the frame is ended, so whatever the last end_frame makes due is
    // still waiting on return. With a delay of 60, 60 passes return nothing and pass 61 returns
    // the answer.
    std::vector<AdRecord> got;
    for (int i = 0; i < n; ++i) {
        for (AdRecord& r : ads.take_records())
            got.push_back(std::move(r));
        ads.end_frame();
    }
    return got;
}

std::string type_of(const AdRecord& r) {
    // The record must hold "type" as a string: the result of find is dereferenced unchecked, and
    // std::get throws on another type.
    return std::get<std::string>(*r.find("type"));
}

double loaded_of(const AdRecord& r) {
    // The value has to be stored as a double, since std::get does not convert; 1.0 means the load
    // succeeded and 0.0 that it failed.
    return std::get<double>(*r.find("loaded"));
}

TEST(HouseAds, answers_an_interstitial_load_about_two_seconds_later_and_is_ready_only_until_shown) {
    HouseAds ads;
    ads.init(presentation::k_interstitial_unit);
    ads.load_interstitial();
    EXPECT_NE(ads.interstitial_status(), "Ready");
    EXPECT_TRUE(frames(ads, 60).empty());
    EXPECT_NE(ads.interstitial_status(), "Ready");

    // Sixty frames have ended, yet the status was still not ready: it changes as the answer is
    // taken, not when the delay runs out.
    const auto answer = ads.take_records();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(type_of(answer[0]), "interstitial_load");
    EXPECT_EQ(loaded_of(answer[0]), 1.0);
    EXPECT_EQ(ads.interstitial_status(), "Ready");
    EXPECT_FALSE(ads.covering());

    ads.show_interstitial();
    EXPECT_TRUE(ads.covering());
    EXPECT_TRUE(ads.interstitial_up());
    EXPECT_NE(ads.interstitial_status(), "Ready");
    ads.dismiss();
    EXPECT_FALSE(ads.covering());
    EXPECT_NE(ads.interstitial_status(), "Ready") << "a shown interstitial is spent";
    ads.show_interstitial();
    EXPECT_FALSE(ads.covering()) << "nothing waits to be shown";
}

TEST(HouseAds, answers_loads_as_failed_without_fill_or_before_it_was_initialised) {
    struct Case {
        const char* name;
        HouseAdsOptions options;
        bool init;
    };
    // Each case lacks one thing only: the first is initialised but has no fill, the second has
    // fill but no init.
    for (const Case& c :
         {Case{"no fill", {60, 15, false}, true}, Case{"not initialised", {60, 15, true}, false}}) {
        SCOPED_TRACE(c.name);
        HouseAds ads(c.options);
        if (c.init) ads.init(presentation::k_interstitial_unit);
        ads.load_interstitial();
        // One pass more than the delay of 60, because the answer is taken at the start of the
        // following pass. A failed load still gives exactly one record.
        const auto got = frames(ads, 61);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(type_of(got[0]), "interstitial_load");
        EXPECT_EQ(loaded_of(got[0]), 0.0);
        EXPECT_NE(ads.interstitial_status(), "Ready");
        ads.show_interstitial();
        EXPECT_FALSE(ads.covering());
    }
}

TEST(HouseAds, shows_the_banner_at_the_top_left_once_it_has_loaded_and_hides_it_when_removed) {
    HouseAds ads;
    ads.remove_banner();  // none was ever added
    EXPECT_FALSE(ads.banner_image());

    // No init call comes first: unlike the interstitial, the banner loads without it.
    ads.add_banner(presentation::k_banner_unit, 1);
    ads.move_banner(0, 0);
    EXPECT_TRUE(frames(ads, 15).empty());
    EXPECT_FALSE(ads.banner_image()) << "still loading";
    const auto answer = ads.take_records();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(type_of(answer[0]), "banner_load");
    EXPECT_EQ(loaded_of(answer[0]), 1.0);
    EXPECT_EQ(ads.banner_image(), "sprite6");
    const Rect r = ads.banner_rect();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.w, 320);
    EXPECT_EQ(r.h, 50);

    ads.remove_banner();
    EXPECT_FALSE(ads.banner_image());
}

TEST(HouseAds, drops_the_answer_of_a_banner_removed_while_it_loads) {
    HouseAds ads;
    ads.add_banner(presentation::k_banner_unit, 1);
    // Stops 5 frames into the banner's 15, so the answer is still pending at removal; the 30
    // passes below run well past the moment it was due.
    frames(ads, 5);
    ads.remove_banner();
    EXPECT_TRUE(frames(ads, 30).empty());
    EXPECT_FALSE(ads.banner_image());
}

TEST(HouseAds, counts_the_close_button_only_while_the_card_is_up_and_only_at_its_top_right) {
    HouseAds ads({1, 1, true});
    ads.init(presentation::k_interstitial_unit);
    ads.load_interstitial();
    // With a delay of one frame, the first pass ends that frame and the second takes the answer,
    // which makes the card ready to show.
    frames(ads, 2);
    EXPECT_FALSE(ads.close_button_hit(800, 40)) << "no card up";
    ads.show_interstitial();
    ASSERT_TRUE(ads.covering());
    EXPECT_TRUE(ads.close_button_hit(814, 36));
    EXPECT_TRUE(ads.close_button_hit(796, 20));
    EXPECT_FALSE(ads.close_button_hit(425, 250));
    EXPECT_FALSE(ads.close_button_hit(20, 40));
}

// The app's own advertising kinds on the house service: its answers reach ads_interestial in
// the frame loop, and the player's banner comes up once loaded.
// A card up and shown: the service made ready, then asked to show.
HouseAds card_up() {
    HouseAds ads(HouseAdsOptions{1, 1, true});
    ads.init("unit");
    ads.load_interstitial();
    frames(ads, 2);
    ads.show_interstitial();
    return ads;
}

// The card holds the app under it, frame after frame, until Back or a release over its close
// button; a touch elsewhere, a held touch over the button or another key leaves it up. Points
// are display pixels of a display twice the layout's size.
TEST(AdCard, holds_the_app_until_back_or_a_release_over_its_close_button) {
    struct Case {
        const char* what;
        InputFrame input;
        bool dismissed;
    };
    // The display is twice the 850 by 500 layout, so 1628, 72 becomes 814, 36, a point on the
    // close button. Held and released are opposites here, so the two touches there differ only in
    // the release.
    auto touch = [](double x, double y, bool released) {
        InputFrame in;
        in.display = {1700, 1000};
        in.touch.x = x;
        in.touch.y = y;
        in.touch.held = !released;
        in.touch.released = released;
        return in;
    };
    InputFrame back;
    back.key_releases = {k_key_back};
    InputFrame pause;
    pause.key_releases = {k_key_pause};
    const Case cases[] = {
        {"nothing", InputFrame{}, false},
        {"Back", back, true},
        {"the pause key", pause, false},
        {"a release over the close button", touch(1628, 72, true), true},
        {"a touch held over the close button", touch(1628, 72, false), false},
        {"a release in the middle of the card", touch(850, 500, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a new card, as a dismissed one is spent.
        HouseAds ads = card_up();
        house::AdCard card(ads);
        ASSERT_TRUE(ads.covering());
        // True even when this input closes the card, so the Back that dismisses it does not also
        // act on the app beneath.
        EXPECT_TRUE(card.take(c.input)) << "the frame that carries the input goes to the card";
        EXPECT_EQ(ads.covering(), !c.dismissed);
        EXPECT_EQ(card.take(InputFrame{}), !c.dismissed) << "the next frame";
    }
}

TEST(AdCard, lets_every_frame_through_while_no_card_is_up) {
    HouseAds ads;
    house::AdCard card(ads);
    InputFrame back;
    back.key_releases = {k_key_back};
    // With no card up, Back must pass through to the app.
    EXPECT_FALSE(card.take(back));
    EXPECT_FALSE(card.take(InputFrame{}));
}

TEST(HouseAds, serves_the_apps_advertising_kinds_through_the_frame_loop) {
    headless::CallLog log;
    headless::HeadlessAudio audio{log, [](std::string_view) { return 600.0; }};
    HouseAds ads;
    headless::HeadlessSystem system{log, Os::android};
    headless::SeededRandom random{1};
    headless::NullRenderer renderer;
    FixedFonts fonts;
    content::Pack pack;
    core::State state{pack};
    core::Globals& globals = state.globals;
    KindRegistry kinds;
    core::register_kinds(kinds);
    presentation::register_kinds(kinds);
    World world(Services{audio, ads, system, random, fonts, renderer}, kinds,
                app_screens_with(kinds), state);
    world.start();
    world.run_frame({});
    ASSERT_EQ(world.screen_name(), "room_menu");
    EXPECT_EQ(globals.interLoading, 1);

    world.enter_screen("room3");
    // Twenty frames outlast the banner's 15, but with the first frame make only 21 of the
    // interstitial's 60, so its load is still open.
    for (int i = 0; i < 20; ++i)
        world.run_frame({});
    EXPECT_EQ(ads.banner_image(), "sprite6");
    EXPECT_EQ(globals.interLoading, 1);
    // Brings the total to 66 frames, past the 61 needed; the load begun on the list screen carries
    // on across the change of screen.
    for (int i = 0; i < 45; ++i)
        world.run_frame({});
    EXPECT_EQ(globals.interLoading, 0) << "the answer came in the frame loop";
    EXPECT_EQ(ads.interstitial_status(), "Ready");
}

}  // namespace
}  // namespace lirik::testing
