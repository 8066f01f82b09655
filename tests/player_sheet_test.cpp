/*
 * Checks how a slot's lyrics become drawn lines, which tracks start with the sheet and what
 * drawing state it leaves behind. The layout tests put their own lyrics into a pack, run one frame
 * and read back the text operations; the last test measures the shipped lyrics with the shipped
 * font and runs no player. Slots 3, 4 and 9 start at 310 with a pitch of 50, slots 21 and 22 at
 * 120 with a pitch of 80. A line's top is the start plus its place times the pitch, and empty
 * lines and wrapped pieces each take a place.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fonts/ttf_metrics.h"
#include "player/lyric_sheet.h"
#include "runtime/text_layout.h"
#include "support/packs.h"
#include "support/player_run.h"

namespace lirik::testing {
namespace {

std::vector<TextOp> sheet_lines(const PlayerRun& run) {
    std::vector<TextOp> lines;
    // Yields one entry per drawn piece, in drawing order. std::get throws if the sheet drew
    // something other than text, which fails the test.
    for (const DrawOp& op : run.world().last_drawing().ops)
        if (op.by == "lyric_sheet") lines.push_back(std::get<TextOp>(op.what));
    return lines;
}

struct SheetCase {
    const char* name;
    int slot;
    std::string lyrics;
    std::vector<std::pair<std::string, double>> lines;  // text, top
};

TEST(LyricSheet, draws_each_line_a_pitch_below_the_last_with_empty_lines_taking_one) {
    // In slot 22 "three" has place 3, so its top is 120 + 3 * 80 = 360. Place 2 belongs to the
    // empty line, which draws nothing and therefore has no entry in the list.
    const SheetCase cases[] = {
        {"group A", 3, "one\r\ntwo\r\nthree", {{"one", 310}, {"two", 360}, {"three", 410}}},
        {"a final break shows nothing", 9, "one\r\ntwo\r\n", {{"one", 310}, {"two", 360}}},
        {"group B with an empty line between stanzas",
         22,
         "one\r\ntwo\r\n\r\nthree\r\n",
         {{"one", 120}, {"two", 200}, {"three", 360}}},
        {"group B's first slot", 21, "one", {{"one", 120}}},
    };
    for (const SheetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The lyrics must be in place before the run is built, since the pack is moved into it.
        content::Pack pack = player_pack();
        pack.slots[static_cast<std::size_t>(c.slot)].lyrics = c.lyrics;
        PlayerRun run(c.slot, {}, std::move(pack));
        run.run_to(1);
        const std::vector<TextOp> lines = sheet_lines(run);
        // Ends the test on a wrong count, as the loop indexes both lists by the same number.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, c.lines[i].first);
            EXPECT_EQ(lines[i].y, c.lines[i].second);
            EXPECT_EQ(lines[i].x, 425) << "half the screen's width";
            EXPECT_EQ(lines[i].halign, HAlign::centre);
            EXPECT_EQ(lines[i].colour, k_white);
            EXPECT_EQ(lines[i].font, "font0");
        }
    }
}

TEST(LyricSheet, a_line_wider_than_845_wraps_and_pushes_the_rest_down_a_pitch_per_extra_line) {
    const std::string long_line =
        "this line goes on and on with many small words until it is far too wide for the "
        "sheet and has to be broken at a space or two";
    content::Pack pack = player_pack();
    pack.slots[4].lyrics = "short\r\n" + long_line + "\r\nlast";
    PlayerRun run(4, {}, std::move(pack));
    run.run_to(1);
    const std::vector<TextOp> lines = sheet_lines(run);
    // The least possible is "short", two pieces of the long line and "last".
    ASSERT_GE(lines.size(), 4u) << "the long line takes two places or more";
    std::string joined;
    // Walks the pieces between the first and the last entry. Joined by single spaces they must
    // give the long line back, so a wrap may drop the space it breaks at and nothing else.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_LE(lines[i].width, player::k_sheet_wrap);
        EXPECT_EQ(lines[i].y, 310 + 50.0 * static_cast<double>(i));
        joined += (joined.empty() ? "" : " ") + lines[i].text;
    }
    EXPECT_EQ(joined, long_line);
    EXPECT_EQ(lines.back().text, "last");
    // With the long line in two pieces, "last" has place 3 and its top is 310 + 150 = 460.
    EXPECT_EQ(lines.back().y, 310 + 50.0 * static_cast<double>(lines.size() - 1));
}

TEST(LyricSheet, plays_its_track_once_before_the_first_frame_and_leaves_it_to_run) {
    PlayerRun run(19);
    EXPECT_EQ(run.sim().audio().playing(), std::vector<std::string>{"sound30"});
    // A single position of 0 means one playback that hasn't advanced yet, as no player frame has
    // run.
    EXPECT_EQ(run.sim().audio().positions("sound30"), std::vector<double>{0});
    // Frame 150 comes before the first resynchronising stop in frame 200, so the one playback
    // found here is still the original.
    run.run_to(150);
    EXPECT_EQ(run.sim().audio().positions("sound30").size(), 1u);
    EXPECT_TRUE(run.has("lyric_sheet"));
}

TEST(LyricSheet, leaves_colour_alignment_and_font_set_for_later_drawers) {
    PlayerRun run(1);
    run.run_to(1);
    // The state outlives the sheet's own drawing, and a later drawer that sets no alignment, such
    // as the readout, takes over the centring.
    const DrawState& state = run.world().draw_state();
    EXPECT_EQ(state.halign, HAlign::centre);
    EXPECT_EQ(state.colour, k_white);
    EXPECT_EQ(state.valign, VAlign::top) << "never set by the sheet";
}

TEST(LyricSheet, several_flags_make_several_sheets_whose_tracks_play_together) {
    content::Pack pack = player_pack();
    std::string error;
    // PlayerRun takes a single slot, so this test drives the simulator itself and raises the other
    // flags before the player opens with slot 7.
    auto sim = headless::Simulator::create(pack, {}, error);
    ASSERT_TRUE(sim) << error;
    sim->step();
    sim->globals().flag(2) = 1;
    sim->globals().flag(27) = 1;
    sim->open_player(7);
    EXPECT_EQ(sim->audio().playing(), (std::vector<std::string>{"sound11", "sound16"}))
        << "slot 27's flag is not looked at";
}

// With the shipped pack and font0 as shipped, exactly slot 11's two long lines are too wide.
TEST(LyricSheet, the_shipped_font0_wraps_exactly_the_two_long_lines_of_slot_11) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::Pack& pack = *shipped_pack().pack;
    std::string error;
    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    ASSERT_TRUE(fonts) << error;

    const std::string& lyrics = pack.slot(11).lyrics.value();
    // A width of -1 turns wrapping off, so this list holds the lines as the lyrics break them.
    const std::vector<std::string> hard =
        break_lines(lyrics, LineBreaks::newline, -1, "font0", *fonts);
    int wrapped = 0;
    for (const std::string& line : hard) {
        const bool too_wide = fonts->text_width("font0", line) > player::k_sheet_wrap;
        // Ties the measured width to the length in bytes: in these lyrics the lines over 50 bytes,
        // and no others, exceed the wrap width.
        EXPECT_EQ(too_wide, line.size() > 50) << line;
        if (too_wide) {
            ++wrapped;
            EXPECT_EQ(break_lines(line, LineBreaks::newline, player::k_sheet_wrap, "font0", *fonts)
                          .size(),
                      2u)
                << line;
        }
    }
    EXPECT_EQ(wrapped, 2);
    // Two lines break into two pieces each, which adds one piece per line to the unwrapped count.
    EXPECT_EQ(
        break_lines(lyrics, LineBreaks::newline, player::k_sheet_wrap, "font0", *fonts).size(),
        hard.size() + 2)
        << "the line marker's 23 steps";
}

}  // namespace
}  // namespace lirik::testing
