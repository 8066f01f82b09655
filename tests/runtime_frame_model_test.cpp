/*
 * Drives a TestWorld through numbered frames and checks which handlers run, in what order and in
 * which frame. Each test registers kinds whose handlers write notes, starts the world on one or
 * more screens, feeds it frames, then compares the notes. A note carries the number of its frame,
 * from "f1 " on, while what happens during start is marked "f0 ". The handlers hold the world by
 * reference, so it is declared ahead of them in each test. The last test covers the tolerant
 * number comparisons instead.
 */
#include <gtest/gtest.h>

#include "runtime/context.h"
#include "runtime/value.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

ScreenDef screen(std::string name, std::vector<Placement> placed,
                 std::function<void(Context&)> setup = {}) {
    // Area and view keep their defaults here; a test that needs others sets them on the returned
    // value.
    ScreenDef s;
    s.name = std::move(name);
    s.placed = std::move(placed);
    s.setup = std::move(setup);
    return s;
}

std::vector<std::string> frame_events(const TestWorld& t, long frame) {
    std::vector<std::string> out;
    // The space after the number is part of the match: without it, asking for frame 1 would also
    // take the notes of frame 10.
    const std::string prefix = "f" + std::to_string(frame) + " ";
    for (const std::string& e : t.events)
        if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
    return out;
}

TEST(FrameModel, runs_the_phases_of_a_frame_in_their_fixed_order) {
    TestWorld t;
    t.add_kind("probe", [&](Probe& p) {
        p.area = {0, 0, 100, 100};
        // One unit a frame makes the moment of movement visible: the step handler still sees x 0
        // and the draw handler sees x 1, so movement falls between the two.
        p.hspeed = 1;
        p.create = [&](Probe& self, Context&) { self.set_timer(0, 1); };
        p.timer = [&](Probe&, Context&, int) { t.note("timer"); };
        p.key = [&](Probe&, Context&, int k) { t.note("key " + std::to_string(k)); };
        p.touch = [&](Probe&, Context&) { t.note("touch"); };
        p.step = [&](Probe& self, Context&) { t.note("step x=" + std::to_string(int(self.x))); };
        p.draw = [&](Probe& self, Context&) { t.note("draw x=" + std::to_string(int(self.x))); };
    });
    t.start({screen("only", {placed("probe")})});
    InputFrame in;
    in.key_releases = {8};
    // The flags are pressed, held and released, then the position. Only the release is set, and
    // (10, 10) lies inside the probe's 100 x 100 area.
    in.touch = {false, false, true, 10, 10};
    t.frame(in);
    EXPECT_EQ(frame_events(t, 1),
              (std::vector<std::string>{"timer", "key 8", "touch", "step x=0", "draw x=1"}));
}

TEST(FrameModel, a_timer_set_to_n_fires_n_frames_later_and_repeats_when_set_again) {
    TestWorld t;
    t.add_kind("probe", [&](Probe& p) {
        p.create = [](Probe& self, Context&) { self.set_timer(0, 3); };
        p.timer = [&](Probe& self, Context&, int n) {
            t.note("timer " + std::to_string(n));
            // A timer runs out once, so the handler has to set it again. Set to 3 before frame 1
            // it fires in frame 3, and set again there it fires in 6 and then in 9.
            self.set_timer(0, 3);
        };
    });
    t.start({screen("only", {placed("probe")})});
    t.frames(9);
    std::vector<long> fired;
    for (long f = 1; f <= 9; ++f)
        if (!frame_events(t, f).empty()) fired.push_back(f);
    EXPECT_EQ(fired, (std::vector<long>{3, 6, 9}));
}

TEST(FrameModel, a_timer_set_in_a_step_handler_counts_from_the_next_frame) {
    TestWorld t;
    t.add_kind("probe", [&](Probe& p) {
        p.step = [&](Probe& self, Context& c) {
            // Timers have already been counted for frame 4 when step runs, so the 2 goes down to 1
            // in frame 5 and runs out in frame 6.
            if (c.frame() == 4) self.set_timer(1, 2);
        };
        p.timer = [&](Probe&, Context&, int) { t.note("timer"); };
    });
    t.start({screen("only", {placed("probe")})});
    t.frames(8);
    EXPECT_EQ(frame_events(t, 6), (std::vector<std::string>{"timer"}));
    // Eight frames are run so that a repeating timer would show itself with a second note in frame
    // 8.
    EXPECT_EQ(t.events.size(), 1u);
}

TEST(FrameModel, a_lower_timer_that_sets_a_higher_one_to_1_makes_it_fire_in_the_same_pass) {
    TestWorld t;
    t.add_kind("probe", [&](Probe& p) {
        p.create = [](Probe& self, Context&) { self.set_timer(0, 2); };
        p.timer = [&](Probe& self, Context&, int n) {
            t.note("timer " + std::to_string(n));
            // Timers are counted in ascending order within one pass. Timer 0 fires in frame 2 and
            // sets timer 1 before the pass gets to it, so timer 1 goes from 1 to 0 in that same
            // frame, ahead of step. The condition keeps timer 1 from setting itself again.
            if (n == 0) self.set_timer(1, 1);
        };
        p.step = [&](Probe&, Context&) { t.note("step"); };
    });
    t.start({screen("only", {placed("probe")})});
    t.frames(3);
    EXPECT_EQ(frame_events(t, 2), (std::vector<std::string>{"timer 0", "timer 1", "step"}));
}

TEST(FrameModel, a_created_entity_runs_its_creation_at_once_and_takes_part_from_the_next_frame) {
    // One creation from each phase that can create: timer, key, touch, step and draw.
    for (const std::string phase : {"timer", "key", "touch", "step", "draw"}) {
        SCOPED_TRACE(phase);
        TestWorld t;
        t.add_kind("child", [&](Probe& p) {
            p.create = [&](Probe&, Context&) { t.note("child created"); };
            p.step = [&](Probe&, Context&) { t.note("child step"); };
            p.draw = [&](Probe&, Context&) { t.note("child draw"); };
        });
        t.add_kind("parent", [&, phase](Probe& p) {
            p.area = {0, 0, 850, 500};
            auto spawn = [&](Probe&, Context& c) {
                // Step and draw handlers run in every frame, so without this check they would
                // create a child each time.
                if (c.frame() != 2) return;
                c.create(KindName{"child", std::nullopt}, 0, 0);
                t.note("parent goes on");
            };
            if (phase == "timer") {
                p.create = [](Probe& self, Context&) { self.set_timer(0, 2); };
                // The handler takes a copy of spawn, which is a local of this set-up function and
                // is gone by the time the timer fires.
                p.timer = [spawn](Probe& s, Context& c, int) { spawn(s, c); };
            }
            if (phase == "key") p.key = [spawn](Probe& s, Context& c, int) { spawn(s, c); };
            if (phase == "touch") p.touch = spawn;
            if (phase == "step") p.step = spawn;
            if (phase == "draw") p.draw = spawn;
        });
        t.start({screen("only", {placed("parent")})});
        t.frame();
        // Frame 2 gets both a key release and a touch release in every round; the parent has a
        // handler only for the phase under test, so the other input leaves no note.
        InputFrame in;
        in.key_releases = {75};
        in.touch = {false, false, true, 5, 5};
        t.frame(in);
        t.frame();
        // The child's creation runs inside the create call, before the parent's next line. Even a
        // child made in the timer phase, ahead of step and draw, has neither of them in frame 2.
        EXPECT_EQ(frame_events(t, 2),
                  (std::vector<std::string>{"child created", "parent goes on"}));
        EXPECT_EQ(frame_events(t, 3), (std::vector<std::string>{"child step", "child draw"}));
    }
}

TEST(FrameModel, an_entity_that_removed_itself_takes_part_in_no_further_phase) {
    TestWorld t;
    t.add_kind("probe", [&](Probe& p) {
        p.step = [&](Probe& self, Context& c) {
            t.note("step");
            if (c.frame() == 2) c.remove(self);
        };
        p.draw = [&](Probe&, Context&) { t.note("draw"); };
    });
    t.start({screen("only", {placed("probe")})});
    t.frames(3);
    // The removal comes in the step phase, so the draw of the same frame is already skipped.
    EXPECT_EQ(frame_events(t, 2), (std::vector<std::string>{"step"}));
    EXPECT_TRUE(frame_events(t, 3).empty());
    EXPECT_TRUE(t.world->entities().empty());
}

TEST(FrameModel,
     a_screen_change_takes_effect_at_the_end_of_the_frame_after_the_rest_of_the_handler) {
    TestWorld t;
    t.add_kind("leaver", [&](Probe& p) {
        p.step = [&](Probe&, Context& c) {
            if (c.frame() != 2) return;
            c.goto_screen("second");
            t.note("handler goes on");
        };
        p.draw = [&](Probe&, Context&) { t.note("old screen draws"); };
    });
    t.add_kind("arrival",
               [&](Probe& p) { p.create = [&](Probe&, Context&) { t.note("arrival created"); }; });
    t.start({screen("first", {placed("leaver")}), screen("second", {placed("arrival")})});
    t.frames(2);
    // The new screen's creations still carry the number of frame 2: the change is carried out
    // before frame 3 begins, but after the old screen has drawn.
    EXPECT_EQ(frame_events(t, 2),
              (std::vector<std::string>{"handler goes on", "old screen draws", "arrival created"}));
    EXPECT_EQ(t.world->screen_name(), "second");
    // The frame itself ran on the old screen, although the current screen is already the new one.
    EXPECT_EQ(t.world->last_frame_screen(), "first");
    EXPECT_EQ(t.world->last_change(), "second");
    EXPECT_EQ(t.world->entities().size(), 1u);
}

TEST(FrameModel, a_screen_starts_with_creations_then_creation_codes_then_its_set_up) {
    TestWorld t;
    t.add_kind("plain", [&](Probe& p) {
        p.create = [&](Probe& self, Context&) { t.note("create " + std::to_string(int(self.x))); };
    });
    t.add_kind("turned", [&](Probe& p) {
        p.create = [&](Probe& self, Context&) {
            t.note("turned " + std::to_string(int(self.x)) + "," + std::to_string(int(self.y)));
        };
    });
    Placement a = placed("plain", 1, 10);
    a.creation_code = [&](Context& c, Entity& e) {
        t.note("code 1");
        // Changing the kind runs the new kind's create handler at once and keeps the position,
        // hence "turned 1,10" before the second placement is created.
        c.change_kind(e, KindName{"turned", std::nullopt});
    };
    Placement b = placed("plain", 2, 20);
    t.start({screen("only", {a, b}, [&](Context&) { t.note("set-up"); })});
    // Placements are handled one at a time, each with its creation and then its own code, and the
    // screen's set-up comes last, when all the entities exist.
    EXPECT_EQ(t.events, (std::vector<std::string>{"f0 create 1", "f0 code 1", "f0 turned 1,10",
                                                  "f0 create 2", "f0 set-up"}));
    EXPECT_EQ(t.world->entities().front()->kind(), "turned");
}

TEST(FrameModel, the_drawing_state_persists_across_frames_and_screens) {
    TestWorld t;
    t.add_kind("setter", [&](Probe& p) {
        p.draw = [](Probe&, Context& c) {
            c.draw_state().font = "font1";
            c.draw_state().halign = HAlign::centre;
            c.goto_screen("second");
        };
    });
    t.add_kind("reader", [&](Probe& p) {
        p.draw = [](Probe&, Context& c) { c.draw_text(100, 50, "abcd"); };
    });
    t.start({screen("first", {placed("setter")}), screen("second", {placed("reader")})});
    t.frames(2);
    const auto& op = std::get<TextOp>(t.world->last_drawing().ops.at(0).what);
    EXPECT_EQ(op.font, "font1");
    EXPECT_EQ(op.halign, HAlign::centre);
    // The centre alignment set on the first screen still holds: "abcd" measures 40 here, so its
    // left edge is 100 - 40 / 2 = 80. Left alignment would give 100.
    EXPECT_DOUBLE_EQ(op.left, 80);
    EXPECT_EQ(t.world->last_drawing().ops.at(0).by, "reader");
}

TEST(FrameModel, draws_deeper_entities_first_and_equal_depths_in_instance_order) {
    TestWorld t;
    auto kind = [&](std::string name, int depth) {
        // The name and depth are captured by value because they are parameters of this helper,
        // which returns before the handlers run.
        t.add_kind(name, [&t, name, depth](Probe& p) {
            p.depth = depth;
            p.draw = [&t, name](Probe&, Context&) { t.note(name); };
        });
    };
    kind("front", -10);
    kind("back", 100);
    kind("middle_a", 0);
    kind("middle_b", 0);
    t.start({screen("only",
                    {placed("front"), placed("middle_a"), placed("back"), placed("middle_b")})});
    t.frame();
    // The placement order is front, middle_a, back, middle_b. Depth 100 goes first and -10 last,
    // and the two at depth 0 keep the order in which they were placed.
    EXPECT_EQ(frame_events(t, 1),
              (std::vector<std::string>{"back", "middle_a", "middle_b", "front"}));
}

TEST(FrameModel, a_touch_release_reaches_every_entity_under_it_in_screen_coordinates) {
    TestWorld t;
    auto kind = [&](std::string name, double y) {
        t.add_kind(name, [&t, name, y](Probe& p) {
            p.area = {0, y, 850, 100};
            p.touch = [&t, name](Probe&, Context&) { t.note(name); };
        });
    };
    kind("upper", 0);
    kind("lower", 600);
    ScreenDef s = screen("only", {placed("upper"), placed("lower")});
    s.area = {850, 2000};
    // The note depends on both the scale and the view's offset: 300 unscaled would land at 800,
    // and 150 without the offset would stay at 150, and neither entity covers those heights.
    s.view = {0, 500, 850, 500};
    t.start({s});
    InputFrame in;
    in.display = {1700, 1000};
    in.touch = {false, false, true, 10, 300};  // display y 300 -> screen y 500 + 150
    t.frame(in);
    EXPECT_EQ(frame_events(t, 1), (std::vector<std::string>{"lower"}));
}

TEST(FrameModel, an_on_screen_key_raises_its_code_when_the_touch_lifts_not_while_held) {
    struct Touching {
        bool pressed, held, released;
    };
    // A touch that goes down and up within one frame is reported as pressed and released together,
    // with held false.
    constexpr Touching down{true, true, false}, holding{false, true, false},
        lift{false, false, true}, down_and_up{true, false, true};
    const struct {
        const char* name;
        Size display;
        double x, y;  // display pixels
        // One entry is one frame, so the frame number in an expected event is the place of the
        // lift in this list.
        std::vector<Touching> frames;
        std::vector<std::string> events;
    } cases[] = {
        {"held, then lifted", {850, 500}, 760, 420, {down, holding, lift}, {"f3 key 75"}},
        {"down and up within one frame", {850, 500}, 760, 420, {down_and_up}, {"f1 key 75"}},
        {"lifted beside the key", {850, 500}, 700, 420, {down, lift}, {}},
        {"a display twice the layout", {1700, 1000}, 1520, 840, {down, lift}, {"f2 key 75"}},
        {"a point of the layout on it", {1700, 1000}, 760, 420, {down, lift}, {}},
        {"down off the display, where the key reaches beyond it",
         {850, 500},
         900,
         420,
         {down, lift},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld t;
        t.add_kind("listener", [&](Probe& p) {
            p.key = [&](Probe&, Context&, int k) { t.note("key " + std::to_string(k)); };
        });
        t.start({screen("only", {placed("listener")}, [](Context& ctx) {
            // The key is in layout units and spans x 730 to 930 and y 390 to 590, beyond the 850 x
            // 500 layout. A touch at x 900 is therefore inside the key yet off the display. On the
            // doubled display, 1520, 840 maps to 760, 420 and hits, while 760, 420 maps to 380,
            // 210 and misses.
            ctx.add_on_screen_key({730, 390, 200, 200}, 75);
        })});
        for (const Touching& f : c.frames) {
            InputFrame in;
            in.display = c.display;
            in.touch = {f.pressed, f.held, f.released, c.x, c.y};
            t.frame(in);
        }
        EXPECT_EQ(t.events, c.events);
    }
}

// A touch that leaves the display is no tap, on an on-screen key as on a row: the key goes up
// without raising its code, even where the key reaches beyond the layout.
TEST(FrameModel, an_on_screen_key_held_by_a_touch_that_leaves_the_display_raises_nothing) {
    const struct {
        const char* name;
        // The optional list at the end of a touch holds the points it passed through within the
        // frame. In the second case the frame ends where it began, and only that path shows the
        // trip to y 520.
        std::vector<TouchFrame> frames;
        std::vector<std::string> events;
    } cases[] = {
        {"slid off the bottom edge and lifted there",
         {{true, true, false, 760, 480},
          {false, true, false, 760, 520},
          {false, false, true, 760, 520}},
         {}},
        {"off the edge and back on the key within one frame",
         {{true, true, false, 760, 480},
          {false, true, false, 760, 480, {{760, 520}, {760, 480}}},
          {false, false, true, 760, 480}},
         {}},
        {"held at the edge without leaving",
         {{true, true, false, 760, 480},
          {false, true, false, 760, 499},
          {false, false, true, 760, 499}},
         {"f3 key 75"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestWorld t;
        t.add_kind("listener", [&](Probe& p) {
            p.key = [&](Probe&, Context&, int k) { t.note("key " + std::to_string(k)); };
        });
        t.start({screen("only", {placed("listener")}, [](Context& ctx) {
            // The key reaches down to y 590, so a touch at y 520 is still over it but past the
            // bottom edge at 500, whereas 499 is still on the display.
            ctx.add_on_screen_key({730, 390, 200, 200}, 75);
        })});
        for (const TouchFrame& f : c.frames) {
            InputFrame in;
            in.touch = f;
            t.frame(in);
        }
        EXPECT_EQ(t.events, c.events);
    }
}

TEST(FrameModel, entering_a_screen_directly_replaces_a_change_still_to_come) {
    TestWorld t;
    t.add_kind("leaver",
               [&](Probe& p) { p.create = [](Probe&, Context& c) { c.goto_screen("second"); }; });
    t.start({screen("first", {placed("leaver")}), screen("second", {}), screen("third", {})});
    // The create handler has asked for "second" during start, and that request is still waiting
    // when "third" is entered.
    ASSERT_TRUE(t.world->enter_screen("third"));
    t.frame();
    EXPECT_EQ(t.world->screen_name(), "third");
    // Had the request survived, this frame would have carried it out and recorded "second".
    EXPECT_FALSE(t.world->last_change());
}

TEST(FrameModel, on_screen_keys_end_with_their_screen) {
    TestWorld t;
    t.add_kind("leaver",
               [&](Probe& p) { p.step = [](Probe&, Context& c) { c.goto_screen("second"); }; });
    t.start({screen("first", {placed("leaver")},
                    [](Context& c) {
                        c.add_on_screen_key({0, 0, 10, 10}, 75);
                    }),
             screen("second", {})});
    EXPECT_EQ(t.world->on_screen_keys().size(), 1u);
    t.frame();
    // The second screen has no set-up to add keys of its own, so a key found here would be left
    // over from the first.
    EXPECT_TRUE(t.world->on_screen_keys().empty());
}

TEST(Values, equality_holds_within_a_tolerance_far_below_a_clock_step) {
    EXPECT_LT(k_epsilon, 0.0001);
    // The product may differ from 33.34 in its last bits, and the tolerance absorbs that for both
    // eq and gt. Two steps more give 33.37334, a real difference that gt must see.
    EXPECT_TRUE(eq(2000 * 0.01667, 33.34));
    EXPECT_FALSE(gt(2000 * 0.01667, 33.34));
    EXPECT_TRUE(gt(2002 * 0.01667, 33.34));
    EXPECT_FALSE(eq(2 * 0.01667, 0));
    EXPECT_TRUE(truthy(0.6));
    // Being nonzero is not enough to count as true: one half is still false.
    EXPECT_FALSE(truthy(0.5));
}

}  // namespace
}  // namespace lirik::testing
