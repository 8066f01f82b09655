#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "assembly/assembly.h"
#include "core/register.h"
#include "platform/house_ads/ad_card.h"
#include "platform/house_ads/house_ads.h"
#include "presentation/ad_units.h"
#include "presentation/register.h"
#include "support/player_run.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

using house_ads::HouseAds;
using house_ads::HouseAdsOptions;

// Runs `n` frames of the service alone: records are taken in each frame, as the frame loop does.
std::vector<AdRecord> frames(HouseAds& ads, int n) {
    std::vector<AdRecord> got;
    for (int i = 0; i < n; ++i) {
        for (AdRecord& r : ads.take_records())
            got.push_back(std::move(r));
        ads.end_frame();
    }
    return got;
}

std::string type_of(const AdRecord& r) {
    return std::get<std::string>(*r.find("type"));
}

double loaded_of(const AdRecord& r) {
    return std::get<double>(*r.find("loaded"));
}

TEST(HouseAds, answers_an_interstitial_load_about_two_seconds_later_and_is_ready_only_until_shown) {
    HouseAds ads;
    ads.init(presentation::k_interstitial_unit);
    ads.load_interstitial();
    EXPECT_NE(ads.interstitial_status(), "Ready");
    EXPECT_TRUE(frames(ads, 60).empty());
    EXPECT_NE(ads.interstitial_status(), "Ready");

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
    for (const Case& c :
         {Case{"no fill", {60, 15, false}, true}, Case{"not initialised", {60, 15, true}, false}}) {
        SCOPED_TRACE(c.name);
        HouseAds ads(c.options);
        if (c.init) ads.init(presentation::k_interstitial_unit);
        ads.load_interstitial();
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
    frames(ads, 5);
    ads.remove_banner();
    EXPECT_TRUE(frames(ads, 30).empty());
    EXPECT_FALSE(ads.banner_image());
}

// Frames of the service alone from where it stands, each load asked at its frame; the frames at
// which a load was answered as filled.
std::vector<long> fills_of(HouseAdsOptions options, const std::vector<long>& loads,
                           const std::vector<long>& shows, long until) {
    HouseAds ads(options);
    ads.init(presentation::k_interstitial_unit);
    std::vector<long> fills;
    for (long f = 0; f < until; ++f) {
        if (std::find(loads.begin(), loads.end(), f) != loads.end()) ads.load_interstitial();
        if (std::find(shows.begin(), shows.end(), f) != shows.end()) {
            ads.show_interstitial();
            ads.dismiss();
        }
        for (const AdRecord& r : ads.take_records())
            if (type_of(r) == "interstitial_load" && loaded_of(r) == 1.0) fills.push_back(f);
        ads.end_frame();
    }
    return fills;
}

// At most one fill in the gap, counted from the fill and again from its showing; the loads in
// between are answered, as failed, so the app's outstanding load ends as with any service.
TEST(HouseAds, fills_an_interstitial_at_most_once_in_its_gap_counted_again_from_the_show) {
    const struct {
        const char* name;
        int gap;
        std::vector<long> loads, shows;
        std::vector<long> fills;
    } cases[] = {
        {"back-to-back loads with no gap all fill", 0, {0, 70, 140}, {}, {60, 130, 200}},
        {"loads within the gap of a fill do not fill", 300, {0, 70, 200}, {}, {60}},
        {"a load answered once the gap has passed fills", 300, {0, 299, 300}, {}, {60, 360}},
        {"the gap starts again when the card is shown", 300, {0, 330}, {100}, {60}},
        {"and ends that long after the show", 300, {0, 340}, {100}, {60, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fills_of({60, 15, true, c.gap}, c.loads, c.shows, 600), c.fills);
    }
    EXPECT_EQ(HouseAdsOptions{}.fill_gap_frames, 3 * 60 * 30) << "three minutes unless set";
}

// A card up and shown: the service made ready, then asked to show.
HouseAds card_up() {
    HouseAds ads(HouseAdsOptions{1, 1, true});
    ads.init("unit");
    ads.load_interstitial();
    frames(ads, 2);
    ads.show_interstitial();
    return ads;
}

// Layout units: the close chip and the big button close the card, and so does anywhere outside
// its message; the rest of the message does not, and nothing does while no card is up.
TEST(HouseAds, closes_the_card_on_its_buttons_or_outside_its_message_and_only_while_it_is_up) {
    HouseAds idle({1, 1, true});
    EXPECT_FALSE(idle.closes_at(780, 36)) << "no card up";
    EXPECT_FALSE(idle.closes_at(20, 480)) << "no card up";

    HouseAds ads = card_up();
    ASSERT_TRUE(ads.covering());
    const struct {
        double x, y;
        bool closes;
    } cases[] = {
        {780, 36, true},   {845, 62, true},   {545, 334, true},  {455, 306, true},
        {20, 480, true},   {425, 60, true},   {174, 250, true},  {425, 420, true},
        {800, 450, true},  {425, 250, false}, {300, 200, false}, {176, 91, false},
        {650, 380, false}, {445, 334, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ads.closes_at(c.x, c.y), c.closes) << c.x << ", " << c.y;
}

InputFrame touch_at(double x, double y, bool pressed, bool held, bool released,
                    Size display = {850, 500}) {
    InputFrame in;
    in.display = display;
    in.touch = TouchFrame{pressed, held, released, x, y};
    return in;
}

InputFrame key_release(int code) {
    InputFrame in;
    in.key_releases = {code};
    return in;
}

// A tap as the pump delivers it: down in one frame, up in the next.
std::vector<InputFrame> tap(double x, double y, Size display = {850, 500}) {
    return {touch_at(x, y, true, true, false, display),
            touch_at(x, y, false, false, true, display)};
}

// The card holds the app under it, frame after frame, until one of its controls closes it.
// Points are display pixels.
TEST(AdCard, closes_on_each_of_its_controls_and_on_nothing_else) {
    struct Case {
        const char* what;
        std::vector<InputFrame> inputs;
        bool closes;
    };
    const Case cases[] = {
        {"nothing", {InputFrame{}}, false},
        {"Escape (Back)", {key_release(k_key_back)}, true},
        {"Space (the pause key)", {key_release(k_key_pause)}, true},
        {"Enter", {key_release(k_key_enter)}, true},
        {"another key", {key_release(42)}, false},
        {"a tap on the close chip", tap(780, 36), true},
        {"a tap on the big button", tap(545, 334), true},
        {"a tap outside the message", tap(60, 470), true},
        {"a tap outside the message on a display twice the size", tap(120, 940, {1700, 1000}),
         true},
        {"a tap on the message", tap(300, 200), false},
        {"a tap on the close chip on a display twice the size", tap(1560, 72, {1700, 1000}), true},
        {"a tap on the message on a display twice the size", tap(600, 400, {1700, 1000}), false},
        {"a touch held on the close chip", {touch_at(780, 36, true, true, false)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HouseAds ads = card_up();
        house_ads::AdCard card(ads);
        ASSERT_TRUE(ads.covering());
        for (InputFrame in : c.inputs)
            EXPECT_TRUE(card.take(in)) << "a frame that carries input for the card goes to it";
        EXPECT_EQ(ads.covering(), !c.closes);
        InputFrame next;
        EXPECT_EQ(card.take(next), !c.closes) << "the next frame";
    }
}

// Closed by a key while a finger rests on the card: the lift that follows is the card's, so the
// app never sees a release it saw no press for.
TEST(AdCard, keeps_a_touch_that_went_down_on_the_card_until_it_lifts) {
    HouseAds ads = card_up();
    house_ads::AdCard card(ads);
    InputFrame down = touch_at(300, 200, true, true, false);
    EXPECT_TRUE(card.take(down));
    InputFrame closing = touch_at(300, 200, false, true, false);
    closing.key_releases = {k_key_back};
    EXPECT_TRUE(card.take(closing));
    ASSERT_FALSE(ads.covering());
    InputFrame still = touch_at(300, 210, false, true, false);
    EXPECT_FALSE(card.take(still));
    EXPECT_FALSE(still.touch.held) << "the app does not see the finger the card had";
    InputFrame lift = touch_at(300, 210, false, false, true);
    EXPECT_FALSE(card.take(lift));
    EXPECT_FALSE(lift.touch.released);
    InputFrame after = touch_at(100, 100, true, true, false);
    EXPECT_FALSE(card.take(after));
    EXPECT_TRUE(after.touch.pressed) << "the next touch is the app's again";
}

TEST(AdCard, lets_every_frame_through_while_no_card_is_up) {
    HouseAds ads;
    house_ads::AdCard card(ads);
    InputFrame back = key_release(k_key_back);
    EXPECT_FALSE(card.take(back));
    EXPECT_EQ(back.key_releases, std::vector<int>{k_key_back}) << "the app gets its keys";
    InputFrame none;
    EXPECT_FALSE(card.take(none));
}

// The app on the house service, run as the desktop loop runs it: the card takes the frame while
// it is up, the world runs otherwise.
struct HouseApp {
    content::Pack pack = player_pack();
    TestServices backends{{.track_seconds = 600}};
    HouseAds ads;
    assembly::Assembly app{backends.with(ads), pack};
    house_ads::AdCard card{ads};

    explicit HouseApp(HouseAdsOptions options = {1, 1, true}) : ads(options) { app.start(); }
    bool frame(InputFrame in = {}) {
        const bool covered = card.take(in);
        if (!covered) app.world().run_frame(in);
        return covered;
    }
};

// Pausing a song shows the ready card; whichever control closes it, the song stays paused and
// the player stays open: the key or tap that closed the card does nothing else.
TEST(AdCard, closes_over_a_paused_song_on_each_control_and_the_song_stays_paused) {
    const struct {
        const char* what;
        std::vector<InputFrame> inputs;
    } controls[] = {
        {"Escape", {key_release(k_key_back)}},
        {"Space", {key_release(k_key_pause)}},
        {"Enter", {key_release(k_key_enter)}},
        {"the close chip", tap(780, 36)},
        {"the big button", tap(545, 334)},
        {"a tap outside the message, over the on-screen pause key", tap(800, 450)},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.what);
        HouseApp h;
        h.frame();  // boot: the list follows
        h.app.globals().flag(1) = 1;
        h.app.world().enter_screen("room3");
        for (int i = 0; i < 10; ++i)
            ASSERT_FALSE(h.frame());
        ASSERT_EQ(h.ads.interstitial_status(), "Ready");
        ASSERT_FALSE(h.frame(key_release(k_key_pause)));
        ASSERT_TRUE(h.app.globals().paused());
        ASSERT_TRUE(h.ads.covering()) << "the pause showed the card";

        for (const InputFrame& in : c.inputs)
            EXPECT_TRUE(h.frame(in));
        EXPECT_FALSE(h.ads.covering());
        for (int i = 0; i < 5; ++i)
            EXPECT_FALSE(h.frame());
        EXPECT_TRUE(h.app.globals().paused());
        EXPECT_TRUE(h.backends.audio.paused());
        EXPECT_EQ(h.app.world().screen_name(), "room3");
    }
}

// The app's own advertising kinds on the house service: its answers reach ads_interestial in
// the frame loop, and the player's banner comes up once loaded.
TEST(HouseAds, serves_the_apps_advertising_kinds_through_the_frame_loop) {
    HouseAds ads;  // outlives the world
    TestWorld t({}, {.os = Os::android, .track_seconds = 600});
    core::register_kinds(t.kinds);
    presentation::register_kinds(t.kinds);
    t.start(app_screens_with(t.kinds), t.with(ads));
    t.frame();
    ASSERT_EQ(t.world->screen_name(), "room_menu");
    EXPECT_EQ(t.globals.interLoading, 1);

    t.world->enter_screen("room3");
    t.frames(20);
    EXPECT_EQ(ads.banner_image(), "sprite6");
    EXPECT_EQ(t.globals.interLoading, 1);
    t.frames(45);
    EXPECT_EQ(t.globals.interLoading, 0) << "the answer came in the frame loop";
    EXPECT_EQ(ads.interstitial_status(), "Ready");
}

// A user who plays one song after another, pausing each once: with the house service as the
// desktop builds it, the card comes up at most once in three minutes of the app's frames, on a
// return to the list or at a pause, and does come up again once they have passed.
TEST(HouseAds, a_session_of_songs_and_pauses_sees_the_card_at_most_once_in_three_minutes) {
    HouseApp h(HouseAdsOptions{});
    h.frame();                // boot: the list follows
    std::vector<long> cards;  // the world's frame at which each card came up
    auto run = [&](int n, InputFrame in = {}) {
        for (int i = 0; i < n; ++i) {
            h.frame(i == 0 ? in : InputFrame{});
            if (h.ads.covering()) {
                cards.push_back(h.app.world().frame());
                ASSERT_TRUE(h.frame(key_release(k_key_back))) << "Escape closes the card";
            }
        }
    };
    while (h.app.world().frame() < 8 * 60 * 30) {
        run(30);  // on the list
        h.app.globals().flag(1) = 1;
        h.app.world().enter_screen("room3");
        run(300);
        run(30, key_release(k_key_pause));
        run(300, key_release(k_key_pause));
        run(10, key_release(k_key_back));
        ASSERT_EQ(h.app.world().screen_name(), "room_menu");
    }
    ASSERT_GE(cards.size(), 2u) << "the card comes back after the gap";
    for (std::size_t i = 1; i < cards.size(); ++i)
        EXPECT_GE(cards[i] - cards[i - 1], 3 * 60 * 30) << "cards " << i - 1 << " and " << i;
}

}  // namespace
}  // namespace lirik::testing
