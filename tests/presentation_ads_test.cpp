/*
 * Runs the whole app on a headless advertising service with scripted answers and compares the
 * advertising calls it logs with the expected ones. Small builder functions make Steps,
 * scenarios() combines them into a table, and the first test plays each scenario in a world of its
 * own. Reading the log empties it, so a step's expected calls are exactly those made since the
 * step before. Beside the calls, a step may fix interLoading, which is 1 while a load is
 * outstanding and 0 once it has been answered, be it with success or failure. The remaining tests
 * count the retries after many screen changes and look at the unit names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "assembly/assembly.h"
#include "assembly/screens.h"
#include "presentation/ad_units.h"
#include "runtime/context.h"
#include "runtime/input.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

using headless::AdScript;
using Outcome = AdScript::Outcome;

// The whole app's kinds on its own screens, on the headless advertising service.
struct AdWorld : TestWorld {
    AdWorld(Os os, AdScript script)
        : TestWorld({}, {.os = os, .track_seconds = 600, .ads = script}) {
        // The registry has to be in place before start() brings up the app's screens. The log is
        // emptied last, so calls made while starting do not count against a scenario's first step.
        kinds = assembly::make_kind_registry();
        start(assembly::make_screens());
        log.take();
    }

    // The advertising calls made since the last look, in order.
    std::vector<std::string> ad_calls() {
        // Entries without the ad_ prefix are dropped for good, as take() has already removed them
        // from the log. rfind from position 0 can match only at the very start, which makes it a
        // prefix test.
        std::vector<std::string> out;
        for (std::string& call : log.take())
            if (call.rfind("ad_", 0) == 0) out.push_back(std::move(call));
        return out;
    }
};

enum class Do { frames, pause_key, open_list, open_player, inject };

// `frames` counts for the kinds frames and inject; a key press is one frame in any case, and
// opening a screen runs none. `record` is read for inject alone.
struct Step {
    Do what = Do::frames;
    int frames = 1;
    AdRecord record;
    std::vector<std::string> calls;       // every advertising call the step makes, in order
    std::optional<double> inter_loading;  // interLoading after the step
};

struct Scenario {
    std::string name;
    Os os = Os::desktop;
    AdScript script;
    std::vector<Step> steps;
};

using Calls = std::vector<std::string>;

// Joins two lists in order; `a` is a copy, so the shared constants stay as they are. k_init and
// k_add are single strings, which is why the chains below wrap them, as in Calls{k_init}.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Calls times(int n, const Calls& calls) {
    // Repeats what one frame or one cycle logs: times(4, k_not_ready) is four entries of ad_status
    // NotReady.
    Calls out;
    for (int i = 0; i < n; ++i)
        out = out + calls;
    return out;
}

// The calls of all n frames form one list, so a step of several frames fixes their order but not
// the frame each came in. A separate frames(1, ...) pins a call to its frame, as the scenarios do
// for the answer to a load.
Step frames(int n, Calls calls, std::optional<double> inter_loading = std::nullopt) {
    return Step{Do::frames, n, {}, std::move(calls), inter_loading};
}
// One key both pauses and resumes, so a scenario has to keep count: after the player opens, odd
// presses pause and even ones resume.
Step pause_key(Calls calls, std::optional<double> inter_loading = std::nullopt) {
    return Step{Do::pause_key, 1, {}, std::move(calls), inter_loading};
}
// The screen is entered between frames, so the expected calls are those of the entry itself.
Step open_list(Calls calls, std::optional<double> inter_loading = std::nullopt) {
    return Step{Do::open_list, 0, {}, std::move(calls), inter_loading};
}
Step open_player(Calls calls, std::optional<double> inter_loading = std::nullopt) {
    return Step{Do::open_player, 0, {}, std::move(calls), inter_loading};
}
// The service hands an injected record over in the frame after the next one; the step runs both.
Step inject(AdRecord record, Calls calls, std::optional<double> inter_loading = std::nullopt) {
    return Step{Do::inject, 2, std::move(record), std::move(calls), inter_loading};
}

AdRecord record(std::optional<AdValue> type, std::optional<AdValue> loaded) {
    // An argument left empty leaves its key out of the record, which is a different input from a
    // key with an unfitting value. For `loaded`, 0.0 reads as false and 1.0 as true, while a
    // string or a missing key is logged as a dash.
    AdRecord r;
    if (type) r.fields.emplace("type", *type);
    if (loaded) r.fields.emplace("loaded", *loaded);
    return r;
}

const std::string k_init = "ad_init " + std::string(presentation::k_interstitial_unit);
const std::string k_add = "ad_banner_add " + std::string(presentation::k_banner_unit) + " 1";
const Calls k_ready{"ad_status Ready"};
const Calls k_not_ready{"ad_status NotReady"};
const Calls k_show{"ad_show"};
const Calls k_load{"ad_load"};
const Calls k_move{"ad_banner_move 0 0"};
const Calls k_remove{"ad_banner_remove"};
const Calls k_loaded{"ad_event interstitial_load true"};
const Calls k_failed{"ad_event interstitial_load false"};
const Calls k_banner_loaded{"ad_event banner_load true"};
const Calls k_banner_failed{"ad_event banner_load false"};

// The first frame boots; at its end the list opens with nothing ready.
const Calls k_list_opens = Calls{k_init} + k_load + k_not_ready + k_remove;
// The player asks for a load and places its banner without asking the status. The list does ask
// the status, and shows the interstitial on Ready, before it removes the banner.
const Calls k_player_opens = Calls{k_init} + k_load + Calls{k_add} + k_move;
// An entry that finds a load outstanding asks none of its own.
const Calls k_list_opens_while_loading = Calls{k_init} + k_not_ready + k_remove;
const Calls k_player_opens_while_loading = Calls{k_init} + Calls{k_add} + k_move;

std::vector<Scenario> scenarios() {
    // A script pairs an outcome with a delay in frames. With {ok, 5} the load asked inside frame 1
    // stays open for four quiet frames and is answered in the fifth, while one asked by an entry
    // between frames is answered in the sixth. Key presses are frames too: after an entry and four
    // presses, frames(2, ...) reaches that sixth frame.
    std::vector<Scenario> table{
        {"the list opens with nothing ready: no ad shows, and a banner never added is removed",
         Os::desktop,
         {Outcome::ok, 5},
         {frames(1, k_list_opens, 1)}},
        {"the list opens with an interstitial ready: it shows first, then the banner goes",
         Os::desktop,
         {Outcome::ok, 5},
         {frames(1, k_list_opens), frames(4, {}, 1), frames(1, k_loaded, 0),
          open_list(Calls{k_init} + k_load + k_ready + k_show + k_remove, 1)}},
        {"a pause shows a ready interstitial, a resume never asks, and a second pause shows only "
         "once a new load has finished",
         Os::desktop,
         {Outcome::ok, 5},
         {frames(1, k_list_opens), frames(5, k_loaded, 0), open_player(k_player_opens, 1),
          pause_key(k_ready + k_show), pause_key({}), pause_key(k_not_ready), pause_key({}),
          frames(2, k_loaded + k_banner_loaded + k_move, 0), pause_key(k_ready + k_show),
          pause_key({})}},
        {"off the phones the load asked at creation is the only one: after its show none follows",
         Os::desktop,
         {Outcome::ok, 5},
         {frames(1, k_list_opens), open_player(k_player_opens_while_loading),
          frames(6, k_loaded + k_banner_loaded + k_move, 0), pause_key(k_ready + k_show, 0),
          pause_key({}), frames(60, {}, 0), pause_key(k_not_ready, 0)}},
        {"off the phones a failed load is not asked again",
         Os::desktop,
         {Outcome::fail, 2},
         {frames(1, k_list_opens), frames(1, {}, 1), frames(1, k_failed, 0), frames(60, {}, 0)}},
        {"a silent service keeps interLoading at 1",
         Os::desktop,
         {Outcome::silent, 0},
         {frames(1, k_list_opens), frames(60, {}, 1)}},
        {"a banner load that failed leaves the banner where it is",
         Os::desktop,
         {Outcome::fail, 3},
         {frames(1, k_list_opens), open_player(k_player_opens_while_loading), frames(2, {}),
          frames(1, k_failed, 0), frames(1, k_banner_failed, 0)}},
        {"an entry while a load is outstanding asks none; the first entry after its answer does",
         Os::desktop,
         {Outcome::ok, 5},
         {frames(1, k_list_opens, 1), open_list(k_list_opens_while_loading, 1), frames(4, {}, 1),
          frames(1, k_loaded, 0),
          open_list(Calls{k_init} + k_load + k_ready + k_show + k_remove, 1)}},
        {"banner_load records: loaded false changes nothing, loaded true moves it to (0, 0) "
         "again though it stands there",
         Os::desktop,
         {Outcome::silent, 0},
         {frames(1, k_list_opens), open_player(k_player_opens_while_loading),
          inject(record(std::string("banner_load"), 0.0), k_banner_failed, 1),
          inject(record(std::string("banner_load"), 1.0), k_banner_loaded + k_move, 1),
          inject(record(std::string("banner_load"), std::nullopt), {"ad_event banner_load -"})}},
        {"records with no type, a number as type or an unknown type change nothing",
         Os::desktop,
         {Outcome::silent, 0},
         {frames(1, k_list_opens), open_player(k_player_opens_while_loading),
          inject(record(std::nullopt, 1.0), {"ad_event - true"}, 1),
          inject(record(1.0, 1.0), {"ad_event - true"}, 1),
          inject(record(std::string("reward_load"), 1.0), {"ad_event reward_load true"}, 1),
          inject(record(std::string("interstitial_load"), std::string("yes")),
                 {"ad_event interstitial_load -"}, 0)}},
    };

    // On the phones the status is asked once in each frame, so a quiet frame adds one ad_status
    // entry where the desktop logs nothing. A new load follows when the status is NotReady and no
    // load is outstanding.
    for (Os phone : {Os::android, Os::ios}) {
        const std::string on = " (" + std::string(os_name(phone)) + ")";
        // The frame of the pause key shows the interstitial, then reads NotReady with no load open
        // and asks for one, all in that order. Opening the player asks for a load while the
        // earlier one is still ready, hence five frames of Ready before the answer comes.
        table.push_back(
            {"a shown interstitial is asked for again at the next step" + on,
             phone,
             {Outcome::ok, 5},
             {frames(1, k_list_opens), frames(4, times(4, k_not_ready), 1),
              frames(1, k_loaded + k_ready, 0), open_player(k_player_opens, 1),
              frames(5, times(5, k_ready), 1),
              frames(1, k_loaded + k_banner_loaded + k_move + k_ready, 0),
              // The key runs before the steps: the show and the new load fall in one frame.
              pause_key(k_ready + k_show + k_not_ready + k_load, 1),
              frames(4, times(4, k_not_ready), 1), frames(1, k_loaded + k_ready, 0),
              // The resume asks nothing; the status comes from the step.
              pause_key(k_ready), pause_key(k_ready + k_show + k_not_ready + k_load, 1)}});
        // A failure after 2 frames makes a cycle of two frames: the failed event, NotReady and a
        // new load in one, NotReady alone in the next. Twenty frames hold ten cycles. One frame
        // more begins another, and interLoading is at 1 again because the new load is already out.
        table.push_back({"failed loads are asked again at once, with no pause and no limit" + on,
                         phone,
                         {Outcome::fail, 2},
                         {frames(1, k_list_opens), frames(1, k_not_ready, 1),
                          frames(2, k_failed + k_not_ready + k_load + k_not_ready, 1),
                          frames(20, times(10, k_failed + k_not_ready + k_load + k_not_ready), 1),
                          frames(1, k_failed + k_not_ready + k_load, 1)}});
        // Without an answer the load stays outstanding, so 60 frames give 60 status calls and no
        // second request.
        table.push_back({"a load never answered is never asked again" + on,
                         phone,
                         {Outcome::silent, 0},
                         {frames(1, k_list_opens), frames(60, times(60, k_not_ready), 1)}});
    }
    return table;
}

TEST(Advertising, follows_every_scenario_of_the_interstitial_cycle_and_the_banner) {
    for (const Scenario& scenario : scenarios()) {
        SCOPED_TRACE(scenario.name);
        // A ready interstitial, an outstanding load and the pause state carry over from step to
        // step, as the scenarios need, but must not reach the next scenario.
        AdWorld w(scenario.os, scenario.script);
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            switch (step.what) {
                case Do::frames:
                    for (int f = 0; f < step.frames; ++f)
                        w.world->run_frame({});
                    break;
                case Do::pause_key: {
                    // The key release goes in with this one frame, so the calls made by the key
                    // and those made by the frame's own step end up in the same list, the key's
                    // first.
                    InputFrame input;
                    input.key_releases = {k_key_pause};
                    w.world->run_frame(input);
                    break;
                }
                case Do::open_list:
                    w.world->enter_screen("room_menu");
                    break;
                case Do::open_player:
                    // A song that plays on, so the player stays for the whole scenario.
                    w.globals.flag(1) = 1;
                    w.world->enter_screen("room3");
                    break;
                case Do::inject:
                    // The scenarios that inject run on a silent service, so the events they log
                    // are the injected records alone.
                    w.ads.inject(step.record);
                    for (int f = 0; f < step.frames; ++f)
                        w.world->run_frame({});
                    break;
            }
            EXPECT_EQ(w.ad_calls(), step.calls) << "step " << i + 1;
            if (step.inter_loading) {
                EXPECT_EQ(w.globals.interLoading, *step.inter_loading) << "step " << i + 1;
            }
        }
    }
}

// Round trips between the list and the player while every load fails: each entry finds a load
// outstanding, so the one chain of retries that the first entry started is all that runs.
TEST(Advertising, a_failing_service_is_asked_at_the_rate_of_one_chain_after_many_round_trips) {
    // In each row the window is a whole multiple of fail_after, so the count does not depend on
    // where in the retry cycle the window begins: 100 frames at one load every 5 give 20, and 300
    // at one every 30 give 10. The first row's visits outlast a load, and those of the other three
    // end before a load can fail.
    const struct {
        const char* name;
        Os os;
        int fail_after;  // --ads fail:N
        int trips;       // list, player, list again
        int visit;       // frames on each screen of a trip
        int window;      // frames counted on the list after the trips
        int loads;       // loads asked in the window: one every N frames, every frame for 0
    } cases[] = {
        {"six visits to the player, each load failing after 5 frames", Os::android, 5, 6, 10, 100,
         20},
        {"twenty short visits, each load failing after 30 frames", Os::android, 30, 20, 3, 300, 10},
        {"visits shorter than a load, failing after 7 frames", Os::ios, 7, 12, 2, 70, 10},
        {"many visits, each load failing after 4 frames", Os::ios, 4, 30, 3, 40, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdWorld w(c.os, {Outcome::fail, c.fail_after});
        w.world->run_frame({});
        // A trip is two entries, so the first row enters a screen twelve times. Were an entry to
        // start a chain of its own, the count would grow with the trips; one extra chain would
        // already turn 20 loads into 40.
        for (int trip = 0; trip < c.trips; ++trip) {
            w.globals.flag(1) = 1;
            w.world->enter_screen("room3");
            for (int f = 0; f < c.visit; ++f)
                w.world->run_frame({});
            w.world->enter_screen("room_menu");
            for (int f = 0; f < c.visit; ++f)
                w.world->run_frame({});
        }
        // Drops the calls made during the trips, so that the count below covers the window alone.
        w.ad_calls();
        for (int f = 0; f < c.window; ++f)
            w.world->run_frame({});
        const Calls calls = w.ad_calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "ad_load"), c.loads);
    }
}

TEST(Advertising, the_banner_unit_is_kept_in_banner_id2_and_both_units_are_of_one_account) {
    AdWorld w(Os::desktop, {});
    // This frame ends on the list, which leaves banner_id2 empty. Entering the player fills it and
    // shows the banner at once, with no frame run in between.
    w.world->run_frame({});
    EXPECT_TRUE(w.globals.banner_id2.empty());
    w.world->enter_screen("room3");
    EXPECT_EQ(w.globals.banner_id2, presentation::k_banner_unit);
    EXPECT_TRUE(w.ads.banner_shown());

    // Gives the part of a unit before its first slash. A unit without a slash would be compared
    // whole, as substr takes npos to mean the rest of the string.
    const auto account = [](std::string_view unit) { return unit.substr(0, unit.find('/')); };
    EXPECT_EQ(account(presentation::k_interstitial_unit), account(presentation::k_banner_unit));
    EXPECT_EQ(presentation::k_banner_unit.rfind("lirik-ads-", 0), 0u);
}

}  // namespace
}  // namespace lirik::testing
