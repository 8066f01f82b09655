/*
 * Checks the line marker, the word cursor, the camera and the page steps of the caption sheets on
 * a small world that holds only their kinds. A test fills a content pack by hand, and Player turns
 * on one slot, starts the screens and enters the player. From then on the test owns the clock:
 * at() writes waktu and runs one frame, after which positions are read from the entities or the
 * view. Frames and clock are thus separate, so a test can hold time, skip it or turn it back. Page
 * steps go by the counter gerak instead, which the test sets as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "captions/register.h"
#include "core/screens.h"
#include "pointers/register.h"
#include "runtime/context.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

// The clock's value after n running frames: two mover units of 0.01667 s each.
double clock_after(int frames) {
    // Taken from a product and not a running sum, so rounding does not build up. clock_after(500)
    // is 16.67 and clock_after(501) is 16.70334, the two values that the test of an exactly met
    // cue rests on.
    return 2 * frames * 0.01667;
}

// The player screen with only the pointer and caption kinds, the clock driven by the test.
struct Player {
    TestWorld t;

    Player(int slot, const std::function<void(content::Pack&)>& fill) {
        // The order matters: kinds are registered before the screens are built from them, the pack
        // is filled before the world starts, and the slot's flag is set before room3 is entered,
        // so the player opens with content and slot in place.
        pointers::register_kinds(t.kinds);
        captions::register_kinds(t.kinds);
        // Gives each slot its number and nothing more, so whatever the fill function leaves out
        // stays absent.
        for (int s = catalogue::k_first_slot; s <= catalogue::k_last_slot; ++s)
            t.pack.slots[static_cast<std::size_t>(s)].slot = s;
        fill(t.pack);
        t.globals.flag(slot) = 1;
        t.start(app_screens_with(t.kinds));
        t.world->enter_screen("room3");
    }

    content::SlotContent& slot(int n) { return t.pack.slots[static_cast<std::size_t>(n)]; }

    void at(double waktu) {
        t.globals.waktu = waktu;
        t.frame();
    }

    const Entity& get(const std::string& kind) const {
        // The first entity of the kind wins, and a missing one throws, which fails the test.
        for (const auto& e : t.world->entities())
            if (e->kind() == kind) return *e;
        throw std::runtime_error("no " + kind);
    }
    double marker_y() const { return get("object99").y; }
    std::pair<double, double> cursor() const {
        const Entity& e = get("object100");
        return {e.x, e.y};
    }
    double view_y() const { return t.world->view().y; }
};

void slot1_line_cues(content::Pack& p) {
    // Four cues, so the marker ends at 260 + 4 * 50 = 460.
    p.slots[1].line_cues = std::vector<double>{16.37, 20.7, 24.61, 27.84};
}

TEST(LineMarker, starts_one_pitch_above_group_a_and_steps_50_on_the_first_frame_past_each_cue) {
    Player p(1, slot1_line_cues);
    // One player takes the rows in turn and keeps its state between them, so the clocks ascend. A
    // cue wants a clock greater than its time by more than a hair: 16.3700001 still leaves the
    // marker at 260.
    const struct {
        double waktu;
        double y;
    } cases[] = {{0, 260},     {16.37, 260}, {16.3700001, 260}, {16.38, 310},
                 {20.0, 310},  {20.7, 310},  {20.71, 360},      {24.6, 360},
                 {24.62, 410}, {27.85, 460}, {400.0, 460}};
    for (const auto& c : cases) {
        p.at(c.waktu);
        EXPECT_EQ(p.marker_y(), c.y) << "clock " << c.waktu;
    }
}

TEST(LineMarker, fires_every_cue_the_clock_passed_since_the_last_frame_at_once_and_each_once) {
    Player p(1, slot1_line_cues);
    // A single frame jumps over 16.37, 20.7 and 24.61 but not 27.84, so three steps fall together
    // and the marker stands at 410.
    p.at(25);
    EXPECT_EQ(p.marker_y(), 260 + 3 * 50);
    // The clock falling back (as Back's reset does for a moment) fires nothing again.
    p.at(0);
    p.at(25);
    EXPECT_EQ(p.marker_y(), 260 + 3 * 50);
}

TEST(LineMarker, a_slot_without_line_cues_never_moves_and_shows_no_band) {
    // Slot 1 has line cues in the pack while slot 21 is turned on, so a marker that read its cues
    // from the wrong slot would move by the second frame.
    Player p(21, [](content::Pack& pack) {
        pack.slots[21].word_cues = std::vector<content::WordCue>{{24.14, 300, 86}};
        pack.slots[1].line_cues = std::vector<double>{1, 2, 3};  // not selected
    });
    for (int f = 0; f <= 300; f += 10) {
        p.at(f);
        EXPECT_EQ(p.marker_y(), 260);
    }
    EXPECT_EQ(p.get("object99").image.sprite, "");
}

TEST(LineMarker, shows_its_band_behind_the_lyric_sheet_from_the_first_cue_on) {
    Player p(1, slot1_line_cues);
    p.at(0);
    EXPECT_EQ(p.get("object99").image.sprite, "") << "nothing is sung yet";
    p.at(16.4);
    const Entity& marker = p.get("object99");
    EXPECT_EQ(marker.image.sprite, "sprite1");
    EXPECT_EQ(marker.x, 0);
    EXPECT_GT(marker.depth, 0) << "the lyric sheet draws at depth 0 and the band goes under it";
    EXPECT_LT(marker.depth, 1000) << "and over the backdrop";
}

// Whole-second entries compare the clock for equality; the clock's frame values never meet a
// whole second, so on a real run they never act.
TEST(LineMarker, whole_second_entries_act_only_on_a_clock_equal_to_their_second) {
    Player p(22, [](content::Pack& pack) {
        pack.slots[22].whole_seconds =
            std::vector<content::WholeSecondEntry>{{55, 2, 250}, {57, 30, 20}, {60, 3, 250}};
    });
    // 2000 frames bring the clock to about 66.6, past all three seconds without meeting one:
    // around 55 it reads 54.97766 and then 55.011.
    for (int f = 0; f < 2000; ++f) {
        p.at(clock_after(f));
        ASSERT_EQ(p.marker_y(), 260) << "frame value " << clock_after(f);
    }
    // The clock goes back to exactly 55, whose entry is still unused. The third number of an entry
    // is the shift: 260 + 250 = 510 here, and 510 + 20 = 530 at 57.
    p.at(55);
    EXPECT_EQ(p.marker_y(), 510);
    p.at(55);
    EXPECT_EQ(p.marker_y(), 510) << "each entry once";
    p.at(57);
    EXPECT_EQ(p.marker_y(), 530);
    p.at(59.99);
    EXPECT_EQ(p.marker_y(), 530) << "passing a second is not meeting it";
    EXPECT_EQ(p.get("object99").image.sprite, "") << "group B shows the cursor instead";
}

void slot1_word_cues(content::Pack& p) {
    // The first row is timed later than the four after it, and the tests below turn on this: the
    // order of the table decides, not the order of the times.
    p.slots[1].word_cues =
        std::vector<content::WordCue>{{32.34, 259, 94}, {29.87, 395, 89}, {30.57, 473, 88},
                                      {30.97, 554, 88}, {31.71, 657, 89}, {32.94, 162, 168}};
}

TEST(WordCursor, takes_the_last_cue_in_table_order_whose_time_the_clock_exceeds) {
    Player p(1, slot1_word_cues);
    using Pos = std::pair<double, double>;
    // At 32.5 the rows for 32.34 and 31.71 are both past; 31.71 stands further down the table and
    // wins, giving (657, 89). Meeting 32.94 exactly changes nothing, and 33.0 brings (162, 168).
    const struct {
        double waktu;
        Pos at;
    } cases[] = {{0, {425, 86}},    {29.0, {425, 86}},  {29.87, {425, 86}},
                 {30.0, {395, 89}}, {30.6, {473, 88}},  {32.34, {657, 89}},
                 {32.5, {657, 89}}, {32.94, {657, 89}}, {33.0, {162, 168}}};
    for (const auto& c : cases) {
        p.at(c.waktu);
        EXPECT_EQ(p.cursor(), c.at) << "clock " << c.waktu;
    }
}

TEST(WordCursor, never_shows_a_cue_listed_before_a_later_timed_one) {
    Player p(1, slot1_word_cues);
    // 1200 frames run to about 40 seconds, so the stretch from 32.34 to 32.94, where the first row
    // is past and the last is not, is looked at frame by frame.
    for (int f = 0; f < 1200; ++f) {
        p.at(clock_after(f));
        ASSERT_NE(p.cursor(), (std::pair<double, double>{259, 94})) << "clock " << clock_after(f);
    }
}

TEST(WordCursor, reaches_a_cue_met_exactly_by_the_clock_on_the_next_frame) {
    Player p(24, [](content::Pack& pack) {
        pack.slots[24].word_cues = std::vector<content::WordCue>{{16.67, 292, 81}};
    });
    p.at(clock_after(500));
    EXPECT_EQ(p.cursor(), (std::pair<double, double>{425, 86}));
    p.at(clock_after(501));
    EXPECT_EQ(p.cursor(), (std::pair<double, double>{292, 81}));
}

TEST(WordCursor, shows_only_on_layout_group_b_and_moves_all_the_same_elsewhere) {
    Player a(1, slot1_word_cues);
    // 31 is past 29.87, 30.57 and 30.97, so the position follows the last of these although group
    // a gets no sprite.
    a.at(31);
    EXPECT_EQ(a.get("object100").image.sprite, "");
    EXPECT_EQ(a.cursor(), (std::pair<double, double>{554, 88}));

    Player b(21, [](content::Pack& pack) {
        pack.slots[21].word_cues = std::vector<content::WordCue>{{24.14, 300, 86}};
    });
    // The cursor's sprite is there at clock 0, before the slot's one cue at 24.14, unlike the
    // marker's band, which waits for its first cue.
    b.at(0);
    EXPECT_EQ(b.get("object100").image.sprite, "sprite2");
    EXPECT_LT(b.get("object100").depth, 0) << "drawn over the lyric sheet";
}

// A block of evenly spaced cues down the whole tall screen.
std::vector<double> many_line_cues(int n) {
    std::vector<double> cues;
    // Cues at 10, 20 and so on up to 10 * n, so a clock of 10.5 has passed one of them and 20.5
    // two.
    for (int k = 1; k <= n; ++k)
        cues.push_back(10.0 * k);
    return cues;
}

TEST(LyricCamera, keeps_the_marker_in_the_upper_third_once_it_has_eased_there) {
    Player p(1, [](content::Pack& pack) { pack.slots[1].line_cues = many_line_cues(60); });
    p.at(0);
    // The camera aims to have the middle of the 50 high band a third of the 500 high view below
    // its top: 285 - 166.67 = 118.33. One cue moves that aim to 168.33.
    const double band_middle = 260 + 25;
    EXPECT_NEAR(p.view_y(), band_middle - 500.0 / 3, 1e-9) << "placed at once on the first frame";
    p.at(10.5);  // cue 1: the band goes 50 down
    const double after_one = p.view_y();
    EXPECT_GT(after_one, band_middle - 500.0 / 3);
    EXPECT_LT(after_one, band_middle + 50 - 500.0 / 3) << "eased, not jumped";
    // The clock stays at 10.5 and the view still gets on, because the easing goes by frames and
    // not by song time.
    for (int i = 0; i < 30; ++i)
        p.at(10.5);
    EXPECT_NEAR(p.view_y(), band_middle + 50 - 500.0 / 3, 1e-9) << "settled within a second";
}

TEST(LyricCamera, stays_inside_the_screen_area_at_both_ends) {
    // The cursor starts above the first line and ends below the area's last page.
    Player p(24, [](content::Pack& pack) {
        // Placing a cursor at 40 a third down the view would need a view above 0, and one at 6590
        // a view below the area's end, so both bounds are reached. From clock 2 to 4 there are
        // some 66 frames for the view to arrive at the lower one.
        pack.slots[24].word_cues = std::vector<content::WordCue>{{1, 300, 40}, {2, 300, 6590}};
    });
    for (double clock = 0; clock < 4; clock += 0.03) {
        p.at(clock);
        ASSERT_GE(p.view_y(), 0) << "clock " << clock;
        ASSERT_LE(p.view_y(), core::k_player_area_height - 500) << "clock " << clock;
    }
    EXPECT_EQ(p.view_y(), core::k_player_area_height - 500);
}

TEST(LyricCamera, holds_the_view_while_paused_and_eases_on_after_resuming) {
    Player p(1, [](content::Pack& pack) { pack.slots[1].line_cues = many_line_cues(60); });
    for (int i = 0; i < 30; ++i)
        p.at(10.5);  // cue 1 fired and the view settled
    p.at(20.5);      // cue 2 fires; the view starts to follow
    p.t.globals.jalan = 1;
    // Read one frame after cue 2, while the view is still on its way; a settled view would stay
    // put with or without the pause.
    const double held = p.view_y();
    for (int i = 0; i < 20; ++i) {
        p.at(20.5);
        ASSERT_EQ(p.view_y(), held);
    }
    p.t.globals.jalan = 0;
    p.at(20.5);
    EXPECT_GT(p.view_y(), held);
}

TEST(LyricCamera, follows_the_cursor_on_group_b_and_nothing_on_a_dormant_slot) {
    Player b(24, [](content::Pack& pack) {
        // The cues lie 1600 apart, more than three views of 500, and the cursor is checked on each
        // frame, so the view must already contain it on the frame it jumps instead of easing over.
        pack.slots[24].word_cues =
            std::vector<content::WordCue>{{1, 300, 86}, {2, 300, 1686}, {3, 300, 3286}};
    });
    for (double clock = 0; clock < 5; clock += 0.03) {
        b.at(clock);
        const auto [x, y] = b.cursor();
        ASSERT_GE(y, b.view_y()) << "clock " << clock;
        ASSERT_LE(y + 34, b.view_y() + 500) << "clock " << clock;
    }
    // Slot 29 gets neither line nor word cues, so there is no pointer to follow.
    Player dormant(29, [](content::Pack&) {});
    for (double clock = 0; clock < 5; clock += 1) {
        dormant.at(clock);
        EXPECT_EQ(dormant.view_y(), 0);
    }
}

void page_steps(content::Pack& p) {
    p.slots[3].page_steps = std::vector<int>{12, 48, 54};
    p.slots[4].page_steps = std::vector<int>{40, 41};
    p.slots[13].page_steps = std::vector<int>{42};
    // A list that is present but empty, unlike the slots left without one; neither may move a
    // sheet.
    p.slots[17].page_steps = std::vector<int>{};
}

// Runs the counter up second by second, 30 frames each, and records the sheet's y on the first
// frame of every second.
std::vector<double> steps_by_second(Player& p, const std::string& sheet, int seconds) {
    Entity* e = p.t.world->spawn(*KindName::parse(sheet));
    std::vector<double> ys;
    // Counter and clock go up together, and y is recorded after the first frame of a second has
    // run. ys[s] is therefore where the sheet stands once second s has been met, and the result
    // has seconds + 1 entries.
    for (int s = 0; s <= seconds; ++s) {
        p.t.globals.gerak = s;
        for (int f = 0; f < 30; ++f) {
            p.at(clock_after(30 * s + f));
            if (f == 0) ys.push_back(e->y);
        }
    }
    return ys;
}

TEST(PageSteps, move_the_carrying_sheet_250_down_when_the_counter_meets_each_listed_second) {
    Player p(3, page_steps);
    const std::vector<double> ys = steps_by_second(p, "caption_sheet:28", 60);
    for (int s = 0; s <= 60; ++s) {
        // Each comparison counts as 0 or 1: at 50 two of them hold and 500 is expected, and from
        // 54 on all three give 750.
        const double expected = 250.0 * ((s >= 12) + (s >= 48) + (s >= 54));
        EXPECT_EQ(ys[static_cast<std::size_t>(s)], expected) << "gerak " << s;
    }
}

TEST(PageSteps, step_on_successive_seconds_one_after_the_other) {
    Player p(4, page_steps);
    // The step for 40 must not swallow the one for 41, though they come only 30 frames apart.
    const std::vector<double> ys = steps_by_second(p, "caption_sheet:28", 42);
    EXPECT_EQ(ys[39], 0);
    EXPECT_EQ(ys[40], 250);
    EXPECT_EQ(ys[41], 500);
    EXPECT_EQ(ys[42], 500);
}

TEST(PageSteps, act_once_however_long_the_counter_holds_a_listed_second) {
    Player p(3, page_steps);
    Entity* sheet = p.t.world->spawn(*KindName::parse("caption_sheet:28"));
    // One step is due for the whole stay on 12; a step on each of the 300 frames would give 75000.
    p.t.globals.gerak = 12;
    for (int f = 0; f < 300; ++f)
        p.at(24);  // paused on the listed second: nothing moves the counter
    EXPECT_EQ(sheet->y, 250);
}

TEST(PageSteps, belong_to_the_sheet_that_carries_the_slot_only) {
    const struct {
        int slot;
        const char* sheet;
        double y;
    } cases[] = {
        {3, "caption_sheet:28", 750}, {3, "caption_sheet:27", 0},  {13, "caption_sheet:27", 250},
        {13, "caption_sheet:28", 0},  {17, "caption_sheet:27", 0}, {1, "caption_sheet:28", 0},
        {3, "caption_sheet:26", 0},   {3, "caption_sheet:29", 0},  {3, "caption_sheet:30", 0}};
    for (const auto& c : cases) {
        Player p(c.slot, page_steps);
        // 60 lies past the last listed second, 54, so the last entry is the sheet's total: three
        // steps make 750 for slot 3 on sheet 28, and one makes 250 for slot 13 on sheet 27.
        const std::vector<double> ys = steps_by_second(p, c.sheet, 60);
        EXPECT_EQ(ys.back(), c.y) << "slot " << c.slot << " " << c.sheet;
    }
}

}  // namespace
}  // namespace lirik::testing
