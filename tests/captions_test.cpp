/*
 * Runs a caption sheet in a small test world, on captions written in the tests themselves, and
 * checks what it draws at a given clock reading. A Sheet registers the kinds, puts the captions
 * into the pack, starts the world and only then spawns the sheet. After that at() sets the clock,
 * runs one frame and returns the text in drawing order. The tests read the windows, the placing
 * and the wrapping from that text, and the drawing state and the sound calls from the world behind
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "captions/register.h"
#include "core/screens.h"
#include "runtime/context.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

using content::Caption;

// A caption sheet spawned onto a screen of the given area, the clock driven by the test.
struct Sheet {
    TestWorld t;

    Sheet(int slot, std::vector<Caption> captions, Size area = {850, 500}) {
        captions::register_kinds(t.kinds);
        // Drawn before the sheet in every frame, it leaves a state unlike the sheet's, as the
        // readout's font1 would.
        t.add_kind("other_drawer", [](Probe& p) {
            p.depth = 10;
            // Replaces the whole state, not just the font, so nothing the sheet set in its last
            // frame is still there when it draws again.
            p.draw = [](Probe&, Context& c) { c.draw_state() = DrawState{"font1"}; };
        });
        t.pack.slots[static_cast<std::size_t>(slot)].captions = std::move(captions);
        ScreenDef screen;
        screen.name = "room3";
        screen.area = area;
        screen.placed = {placed("other_drawer")};
        t.start({screen});
        t.world->spawn(KindName{"caption_sheet", slot});
    }

    // The caption lines drawn in a frame with the clock at `waktu`.
    std::vector<TextOp> at(double waktu) {
        t.globals.waktu = waktu;
        t.frame();
        std::vector<TextOp> ops;
        for (const DrawOp& op : t.world->last_drawing().ops)
            if (const auto* text = std::get_if<TextOp>(&op.what)) ops.push_back(*text);
        return ops;
    }
    std::vector<std::string> texts_at(double waktu) {
        std::vector<std::string> out;
        for (const TextOp& op : at(waktu))
            out.push_back(op.text);
        return out;
    }
};

// The first window ends at 32, where the second begins, and the last caption has three windows, so
// the set covers a shared bound, a repeat and long gaps.
std::vector<Caption> slot27_start() {
    return {{"first", {{21, 32}}},
            {"second", {{32, 38}}},
            {"again", {{62, 70}, {147.5, 156}, {179, 186.5}}}};
}

TEST(CaptionSheet, shows_a_caption_strictly_inside_one_of_its_windows) {
    Sheet s(27, slot27_start());
    using Texts = std::vector<std::string>;
    // The bounds 21, 32, 38 and 186.5 must show nothing, with readings 0.01 s inside some of them
    // for contrast. 100 falls in the gap between 70 and 147.5.
    const struct {
        double waktu;
        Texts shown;
    } cases[] = {{0, {}},
                 {21, {}},
                 {21.01, {"first"}},
                 {31.99, {"first"}},
                 {32, {}},
                 {32.01, {"second"}},
                 {38, {}},
                 {62.5, {"again"}},
                 {100, {}},
                 {150, {"again"}},
                 {186.49, {"again"}},
                 {186.5, {}}};
    for (const auto& c : cases)
        EXPECT_EQ(s.texts_at(c.waktu), c.shown) << "clock " << c.waktu;
}

TEST(CaptionSheet, draws_overlapping_captions_at_one_point_the_later_over_the_earlier) {
    Sheet s(29, {{"fifth", {{51, 57.5}}}, {"sixth", {{57, 66}}}});
    // 57.2 lies in both windows, which overlap from 57 to 57.5.
    const std::vector<TextOp> ops = s.at(57.2);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].text, "fifth");
    EXPECT_EQ(ops[1].text, "sixth") << "drawn after, so on top";
    EXPECT_EQ(ops[0].x, ops[1].x);
    EXPECT_EQ(ops[0].y, ops[1].y);
}

// Middle alignment over a 40-unit pitch: two lines meet on the centre, three lines have the
// middle of the second there.
TEST(CaptionSheet, centres_the_block_of_lines_on_the_centre_of_the_screen) {
    // The windows do not touch, so one sheet serves both cases: 1.5 shows the two-line caption
    // alone, 3.5 the three-line one.
    Sheet s(30, {{"one#two", {{1, 2}}}, {"one#two#three", {{3, 4}}}});
    const std::vector<TextOp> two = s.at(1.5);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].x, 425);
    EXPECT_EQ(two[0].y + 40, 250) << "the first line ends on the centre";
    EXPECT_EQ(two[1].y, 250) << "the second begins there";
    const std::vector<TextOp> three = s.at(3.5);
    ASSERT_EQ(three.size(), 3u);
    // Three lines of 40 make a block of 120 from 190 to 310, so the second starts at 230 and its
    // middle is 250.
    EXPECT_EQ(three[1].y + 20, 250);
    for (const TextOp& op : three) {
        EXPECT_EQ(op.colour, k_white);
        EXPECT_EQ(op.font, "font0");
        EXPECT_EQ(op.halign, HAlign::centre);
        EXPECT_EQ(op.valign, VAlign::middle);
    }
}

TEST(CaptionSheet, wraps_a_line_wider_than_845_units_at_spaces) {
    // FixedFonts: 10 units a character, so 90 characters need two lines.
    const std::string long_line = std::string(40, 'a') + " " + std::string(49, 'b');
    // 40 + 1 + 49 characters make 900 units, over the 845 allowed, so the line breaks at its
    // space. With "#short" that makes three drawn lines.
    Sheet s(30, {{long_line + "#short", {{1, 2}}}});
    const std::vector<TextOp> ops = s.at(1.5);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[0].text, std::string(40, 'a'));
    EXPECT_EQ(ops[2].y - ops[0].y, 80);
    // The block is centred after wrapping: the middle one of the three drawn lines, the run of
    // b's, sits on the centre.
    EXPECT_EQ(ops[1].y + 20, 250);
}

TEST(CaptionSheet, centres_on_the_top_page_of_a_tall_screen_in_screen_coordinates) {
    // The text must stay centred on 250, the middle of a 500-unit page, and not move down with the
    // height of the area.
    Sheet s(30, {{"one#two", {{1, 2}}}}, {850, core::k_player_area_height});
    const std::vector<TextOp> ops = s.at(1.5);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].x, 425);
    EXPECT_EQ(ops[1].y, 250);
}

TEST(CaptionSheet, sets_the_drawing_state_every_frame_and_leaves_it_set) {
    Sheet s(30, {{"late", {{100, 110}}}});
    // Before, inside and after the only window. The other drawer spoils the state each frame, so
    // the sheet has to set it even when it has no caption to draw.
    for (double waktu : {0.0, 105.0, 200.0}) {
        s.at(waktu);
        const DrawState& state = s.t.world->draw_state();
        EXPECT_EQ(state.colour, k_white) << "clock " << waktu;
        EXPECT_EQ(state.halign, HAlign::centre) << "clock " << waktu;
        EXPECT_EQ(state.valign, VAlign::middle) << "clock " << waktu;
        EXPECT_EQ(state.font, "font0") << "clock " << waktu;
    }
}

TEST(CaptionSheet, plays_its_slots_track_once_on_creation) {
    const struct {
        int slot;
        const char* call;
    } cases[] = {{26, "play sound27 0.0000"},
                 {27, "play sound28 0.0000"},
                 {28, "play sound29 0.0000"},
                 {29, "play sound37 0.0000"},
                 {30, "play sound38 0.0000"}};
    for (const auto& c : cases) {
        // An empty caption list is enough: the track does not depend on there being text to show.
        Sheet s(c.slot, {});
        s.at(1);
        // A second frame, so that a sheet starting its track in each frame would be counted twice.
        s.at(2);
        const auto& calls = s.t.log.calls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string(c.call)), 1) << c.slot;
    }
}

}  // namespace
}  // namespace lirik::testing
