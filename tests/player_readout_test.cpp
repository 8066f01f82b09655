/*
 * Checks the minutes and seconds that object76 counts and draws. The counting tests read the
 * object's variables after chosen frames, while the drawing tests read the text operations of the
 * last frame. The count moves when a timer fires, in each frame that is a multiple of 30, and a
 * firing met while paused adds nothing. The firing comes before the pause controls act in the same
 * frame, which settles the cases where the two fall together.
 */
#include <gtest/gtest.h>

#include "player/elapsed_readout.h"
#include "player/register.h"
#include "support/player_run.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

std::string shown(PlayerRun& run) {
    // Builds the text from the counters and not from the drawing, so the counting tests don't
    // depend on how the pieces are laid out.
    const nlohmann::json vars = run.vars_of("object76");
    return player::two_digits(vars["minute"].get<int>()) + ":" +
           player::two_digits(vars["seconds"].get<int>());
}

TEST(Readout, counts_whole_seconds_of_running_time_and_carries_into_the_minutes) {
    PlayerRun run(1);
    // Frame 1770 is the 59th firing and frame 1800 the 60th, which sets the seconds back to 0 and
    // raises the minutes. The frames just before a firing, such as 29 and 1799, show that nothing
    // moves early.
    const std::pair<long, const char*> expect[] = {
        {1, "00:00"},    {29, "00:00"},   {30, "00:01"},   {59, "00:01"},   {60, "00:02"},
        {1770, "00:59"}, {1799, "00:59"}, {1800, "01:00"}, {1830, "01:01"}, {3600, "02:00"}};
    for (const auto& [frame, text] : expect) {
        run.run_to(frame);
        EXPECT_EQ(shown(run), text) << "after frame " << frame;
    }
}

struct ReadoutPause {
    const char* name;
    long pause_at, resume_at;
    std::vector<std::pair<long, const char*>> expect;
};

// The timer's rhythm stays fixed to the screen's start: a pause costs the firings it covers.
TEST(Readout, counts_nothing_at_the_firings_that_a_pause_covers) {
    // A pause in 89 with a resume in 90 loses the firing of 90, since the resume acts later in
    // that frame; the firings of 30 and 60 leave 2. A pause from 100 to 200 covers 120, 150 and
    // 180, so frame 210 shows 4 where an unpaused run would show 7.
    const ReadoutPause cases[] = {
        {"one paused frame over the firing of frame 90 costs a second",
         89,
         90,
         {{90, "00:02"}, {120, "00:03"}}},
        {"29 paused frames between two firings cost nothing", 60, 89, {{90, "00:03"}}},
        {"a pause in the firing's own frame comes after it", 90, 91, {{90, "00:03"}}},
        {"held while paused, then counted at the next firing after the resume",
         100,
         200,
         {{119, "00:03"}, {209, "00:03"}, {210, "00:04"}}},
    };
    for (const ReadoutPause& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run(1);
        run.pause_key(c.pause_at);
        run.pause_key(c.resume_at);
        for (const auto& [frame, text] : c.expect) {
            run.run_to(frame);
            EXPECT_EQ(shown(run), text) << "after frame " << frame;
        }
    }
}

TEST(Readout, draws_its_four_pieces_centred_at_their_offsets_after_the_sheet) {
    PlayerRun run(1);
    // The first firing makes the seconds 01, which tells them apart from the minutes, still 00.
    run.run_to(30);
    const auto& ops = run.world().last_drawing().ops;
    // last_sheet ends as the highest index of a sheet operation and first_readout as the lowest of
    // a readout one, so one comparison puts the whole sheet before the whole readout.
    std::size_t last_sheet = 0, first_readout = ops.size();
    std::vector<TextOp> pieces;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].by == "lyric_sheet") last_sheet = i;
        if (ops[i].by == "object76") {
            first_readout = std::min(first_readout, i);
            pieces.push_back(std::get<TextOp>(ops[i].what));
        }
    }
    EXPECT_LT(last_sheet, first_readout);
    const std::tuple<const char*, double> expect[] = {
        {"Waktu = ", 50}, {"00", 120}, {":", 140}, {"01", 160}};
    // Stops the test on a wrong count, because the loop below indexes four pieces.
    ASSERT_EQ(pieces.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pieces[i].text, std::get<0>(expect[i]));
        EXPECT_EQ(pieces[i].x, std::get<1>(expect[i]));
        EXPECT_EQ(pieces[i].y, 470);
        EXPECT_EQ(pieces[i].font, "font1");
        EXPECT_EQ(pieces[i].colour, k_white);
        EXPECT_EQ(pieces[i].halign, HAlign::centre) << "left centred by the sheet";
        EXPECT_EQ(pieces[i].valign, VAlign::top);
    }
}

// Fixed to the display: with the view scrolled the pieces move along with it.
TEST(Readout, stays_at_its_place_on_the_display_when_the_view_scrolls) {
    TestWorld t;
    player::register_kinds(t.kinds);
    t.add_kind("camera", [](Probe& p) { p.step = [](Probe&, Context& c) { c.view().y = 640; }; });
    ScreenDef screen;
    screen.name = "room3";
    screen.placed = {placed("camera"), placed("object76")};
    t.start({screen});
    t.frame();
    const auto& ops = t.world->last_drawing().ops;
    ASSERT_EQ(ops.size(), 4u);
    // The readout's 470 plus the 640 that the view has scrolled gives 1110.
    for (const DrawOp& op : ops)
        EXPECT_EQ(std::get<TextOp>(op.what).y, 1110);
    // No sheet has drawn on this screen, so the text keeps the left alignment that the player
    // screen's sheet would have changed.
    EXPECT_EQ(std::get<TextOp>(ops[0].what).halign, HAlign::left) << "sets no alignment itself";
}

TEST(Readout, writes_numbers_in_two_digit_form) {
    // With 100 the two digits prove to be a minimum width: a longer number is written in full.
    const std::pair<int, const char*> cases[] = {{0, "00"}, {7, "07"}, {59, "59"}, {100, "100"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(player::two_digits(value), text);
}

}  // namespace
}  // namespace lirik::testing
