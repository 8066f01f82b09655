/*
 * Drives the song list through a headless simulator with scripted touches, wheel steps and keys,
 * and checks the view's position, the chosen slot and the change of screen frame by frame. ListApp
 * turns a script with relative frame numbers into absolute ones, steps the simulator and returns a
 * Shot for each frame; its helpers build on that to scroll the list and then tap a point of it. In
 * the tables, a case that runs the app gets a fresh one, since a choice leaves the list. Touch
 * points in scripts are display pixels, which are as large as list units only on an 850 by 500
 * display.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "core/screens.h"
#include "list/drag_scroller.h"
#include "list/register.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "support/packs.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

using headless::SimOptions;
using headless::Simulator;

// With an area 2180 high and a view of 500 this is 1680, the number some tables below spell out.
constexpr double k_bottom_top =
    core::k_list_area_height - k_layout_height;  // the view's lowest top edge

// Only for slots that have a row, such as 1 to 25: the optional is dereferenced without a test.
double row_y(int slot) {
    return *catalogue::slot_info(slot).row_y;
}

// What one frame ended with.
struct Shot {
    std::string screen;  // where the frame's phases ran
    std::optional<std::string> change;
    // All slots flagged as selected at the frame's end, so a tap must leave exactly one entry
    // here.
    std::vector<int> flags;
    // Read after the frame's change of screen, so in a frame that chose a row it is already the
    // next screen's view.
    double view_y = 0;
};

// The app on a pack with no songs, already on the list, driven by script lines whose frame
// numbers count from the next frame (1) on.
class ListApp {
  public:
    explicit ListApp(SimOptions options = {}) : m_pack(minimal_pack()) {
        std::string error;
        m_sim = Simulator::create(m_pack, options, error);
        EXPECT_TRUE(m_sim) << error;
        // This step runs the boot screen and enters the list, so last_calls() then holds the calls
        // of that first entry.
        m_sim->step();
    }

    Simulator& sim() { return *m_sim; }

    // Runs `script` (relative frames) for `frames` frames; the shots are keyed by relative frame.
    std::map<long, Shot> run(const std::string& script, long frames) {
        const long base = m_sim->frame();
        std::string text;
        std::size_t start = 0;
        while (start < script.size()) {
            std::size_t end = script.find('\n', start);
            if (end == std::string::npos) end = script.size();
            const std::string line = script.substr(start, end - start);
            start = end + 1;
            if (line.empty()) continue;
            const std::size_t space = line.find(' ');
            // The space stays with the rest of the line: with a base of 40, "2 release 400 243"
            // becomes "42 release 400 243".
            text +=
                std::to_string(base + std::stol(line.substr(0, space))) + line.substr(space) + "\n";
        }
        const auto parsed = headless::parse_script(text, "test");
        EXPECT_FALSE(parsed.error) << *parsed.error;
        m_sim->set_script(parsed.events);
        std::map<long, Shot> shots;
        // Stops early when the app ends, so there may be fewer shots than frames asked for;
        // looking up a missing one with at() throws.
        for (long f = 1; f <= frames && !m_sim->ended(); ++f) {
            m_sim->step();
            const World& w = m_sim->world();
            shots[f] = Shot{w.last_frame_screen(), w.last_change(),
                            m_sim->globals().selected_slots(), w.view().y};
        }
        return shots;
    }

    // Drags the list in strokes until the view's top edge stands at `top`.
    void scroll_to(double top) {
        // Strokes are at most 400 long to stay within the 500 high display. From 0 to 900 they are
        // 400, 400 and 100: each presses at 450, they lift at 50, 50 and 350, and they start in
        // frames 1, 5 and 9. A last stroke of 12 units or less would count as a tap, so the target
        // must leave a longer one.
        double left = top - m_sim->world().view().y;
        std::string script;
        long f = 1;
        while (left != 0) {
            const double d = std::clamp(left, -400.0, 400.0);
            const double from = d > 0 ? 450 : 50;
            script += line(f, "press 425 " + num(from)) + line(f + 1, "move 425 " + num(from - d)) +
                      line(f + 2, "release 425 " + num(from - d));
            // The fourth frame has no event, which keeps one stroke's lift and the next stroke's
            // press apart.
            f += 4;
            left -= d;
        }
        run(script, f);
        EXPECT_EQ(m_sim->world().view().y, top);
        EXPECT_TRUE(m_sim->globals().selected_slots().empty()) << "a drag chose a row";
    }

    // Taps a point of the list's area, given in screen units, scrolled into view first.
    Shot tap_list_point(double x, double list_y) {
        // Puts the point at display y 250, clear of the header, unless an end of the list gets in
        // the way: list y 125 stays at 125 with the view at 0, and 2179 lands at 499 with the view
        // at 1680.
        scroll_to(std::clamp(list_y - 250, 0.0, k_bottom_top));
        const double display_y = list_y - m_sim->world().view().y;
        const auto shots = run(line(1, "press " + num(x) + " " + num(display_y)) +
                                   line(2, "release " + num(x) + " " + num(display_y)),
                               2);
        EXPECT_FALSE(shots.at(1).change) << "the press frame changed the screen";
        EXPECT_TRUE(shots.at(1).flags.empty());
        return shots.at(2);
    }

    // Cuts off any fraction, so points and scroll targets must be whole numbers.
    static std::string num(double v) { return std::to_string(static_cast<long>(v)); }
    static std::string line(long f, const std::string& event) {
        return std::to_string(f) + " " + event + "\n";
    }

  private:
    // Declared before m_sim, so it is built first and destroyed last.
    content::Pack m_pack;
    std::unique_ptr<Simulator> m_sim;
};

TEST(SongList, a_tap_on_each_row_opens_the_player_at_the_end_of_the_release_frame_with_its_flag) {
    for (int slot = 1; slot <= catalogue::k_last_listed_slot; ++slot) {
        // On the row's text, and far beside it at the right edge of the row.
        for (double x : {60.0, 840.0}) {
            SCOPED_TRACE("row " + std::to_string(slot) + " x " + std::to_string(int(x)));
            ListApp app;
            // row_y is the top of the text, so 12 units lower is about the middle of its line.
            const Shot release = app.tap_list_point(x, row_y(slot) + 12);
            EXPECT_EQ(release.screen, "room_menu");
            EXPECT_EQ(release.change, "room3");
            EXPECT_EQ(release.flags, std::vector<int>{slot});
            EXPECT_EQ(app.sim().world().screen_name(), "room3");
        }
    }
}

TEST(SongList, a_tap_between_two_rows_chooses_the_row_whose_band_it_falls_in_and_only_that) {
    // A band starts 27 units above its row's text; rows 15 and 21 keep their place while their
    // neighbours move 2 up, and row 3 to 4 is one unit farther apart.
    const struct {
        // In list units, not display pixels. The bands are half open: row 1 starts at 153 - 27 =
        // 126 and ends before 204, and row 3's band is 79 high, 282 to 360, because of the wider
        // gap after it.
        double list_y;
        // Empty where no band lies: above the first one, and from the end of the last one to the
        // area's last line.
        std::optional<int> slot;
    } cases[] = {
        {125, std::nullopt},
        {126, 1},
        {203, 1},
        {204, 2},
        {281, 2},
        {282, 3},
        {360, 3},
        {361, 4},
        {1218, 14},
        {1219, 15},
        {1296, 15},
        {1297, 16},
        {1686, 20},
        {1687, 21},
        {1764, 21},
        {1765, 22},
        {2076, 25},
        {2077, std::nullopt},
        {2179, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("list y " + std::to_string(int(c.list_y)));
        ListApp app;
        const Shot release = app.tap_list_point(425, c.list_y);
        if (c.slot) {
            EXPECT_EQ(release.flags, std::vector<int>{*c.slot});
            EXPECT_EQ(release.change, "room3");
        } else {
            EXPECT_TRUE(release.flags.empty());
            EXPECT_FALSE(release.change);
        }
    }
}

TEST(SongList, the_buttons_cover_every_row_once_with_bands_that_never_overlap) {
    ListApp app;
    struct Band {
        int slot;
        double top, bottom;
    };
    std::vector<Band> bands;
    for (const auto& e : app.sim().world().entities()) {
        EXPECT_NE(e->kind(), "row_placeholder") << "a placeholder was left unchanged";
        if (e->kind() != "song_button") continue;
        const int slot = e->slot().value();
        const double expected_y = (slot == 15 || slot == 21) ? row_y(slot) : row_y(slot) - 2;
        EXPECT_EQ(e->y, expected_y) << "slot " << slot;
        EXPECT_EQ(e->x + e->area.x, 0) << "slot " << slot;
        EXPECT_EQ(e->area.w, 850) << "slot " << slot;
        // Only the sum of position and area offset is the band's edge; the button's y alone stands
        // differently to the text in rows 15 and 21.
        bands.push_back({slot, e->y + e->area.y, e->y + e->area.y + e->area.h});
    }
    ASSERT_EQ(bands.size(), 25u);
    // The entities need not come in row order, so they are sorted by top edge; finding slot i + 1
    // at place i then also rules out a missing or doubled row.
    std::sort(bands.begin(), bands.end(),
              [](const Band& a, const Band& b) { return a.top < b.top; });
    for (std::size_t i = 0; i < bands.size(); ++i) {
        EXPECT_EQ(bands[i].slot, static_cast<int>(i) + 1) << "bands out of row order";
        // The row's text (about 24 units of font1) lies inside its own band.
        EXPECT_LE(bands[i].top, row_y(bands[i].slot) - 20);
        EXPECT_GE(bands[i].bottom, row_y(bands[i].slot) + 44);
        if (i > 0) {
            // Exact equality leaves neither a gap nor an overlap.
            EXPECT_EQ(bands[i].top, bands[i - 1].bottom) << "slot " << bands[i].slot;
        }
    }
}

TEST(SongList, draws_each_shipped_row_inside_its_own_button_band_and_the_list_width) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::Pack& pack = *shipped_pack().pack;
    std::string error;
    auto sim = Simulator::create(pack, {}, error);
    ASSERT_TRUE(sim) << error;
    // Opened from the pack's own fonts, so the line height is that of the shipped font1 and not of
    // a fake with fixed metrics.
    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    ASSERT_TRUE(fonts) << error;
    const double line = fonts->line_height("font1");
    // The first frame is the boot screen's, the second one draws the list.
    sim->run_frames(2);

    std::map<int, Rect> bands;
    for (const auto& e : sim->world().entities())
        if (e->kind() == "song_button")
            bands[*e->slot()] = Rect{e->x + e->area.x, e->y + e->area.y, e->area.w, e->area.h};
    std::vector<TextOp> rows;
    for (const DrawOp& op : sim->world().last_drawing().ops)
        if (op.by == "object30") rows.push_back(std::get<TextOp>(op.what));
    ASSERT_EQ(rows.size(), 25u);
    for (int slot = 1; slot <= 25; ++slot) {
        const TextOp& row = rows[static_cast<std::size_t>(slot - 1)];
        const Rect& band = bands.at(slot);
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.text, pack.slot(slot).row);
        EXPECT_FALSE(row.text.empty());
        EXPECT_GE(row.y, band.y);
        // Row 1, for example, draws at 153 in a band from 126 to 204, which leaves 51 units for
        // the line.
        EXPECT_LE(row.y + line, band.y + band.h);
        EXPECT_LE(row.left + row.width, 850);
    }
}

TEST(DragScrolling, moves_the_view_by_the_travel_from_the_frame_after_the_press_and_clamps) {
    const struct {
        const char* name;
        Size display;
        double start_top;
        double press_y;
        std::vector<double> moves;
        // Travel is added frame by frame to the clamped view, not counted from the press: when
        // turning at the bottom, 1600 + 200 stops at 1680 and 50 back gives 1630, where 1600 + 150
        // from the press would still be 1680. On a 1700 wide display 100 pixels are 50 units, on a
        // 425 wide one 50 pixels are 100 units.
        std::vector<double> views;  // press frame, each move frame, release frame
    } cases[] = {
        {"follows the finger up", {850, 500}, 0, 400, {300, 250}, {0, 100, 150, 150}},
        {"follows the finger down", {850, 500}, 600, 100, {300, 320}, {600, 400, 380, 380}},
        {"stops at the top", {850, 500}, 0, 100, {300, 400}, {0, 0, 0, 0}},
        {"stops at the top from below it", {850, 500}, 60, 100, {200}, {60, 0, 0}},
        {"stops at the bottom", {850, 500}, 1600, 400, {200, 100}, {1600, 1680, 1680, 1680}},
        {"turns at the bottom", {850, 500}, 1600, 400, {200, 250}, {1600, 1680, 1630, 1630}},
        {"scales display pixels", {1700, 1000}, 0, 800, {700}, {0, 50, 50}},
        {"scales on a small display", {425, 250}, 0, 200, {150}, {0, 100, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.display = c.display;
        ListApp app(options);
        // The cases that start lower down are on an 850 x 500 display.
        if (c.start_top > 0) app.scroll_to(c.start_top);
        std::string script = ListApp::line(1, "press 400 " + ListApp::num(c.press_y));
        long f = 2;
        for (double y : c.moves)
            script += ListApp::line(f++, "move 400 " + ListApp::num(y));
        // The lift repeats the last point, so the release frame must leave the view as it was.
        // With two moves it comes in frame 4, and f is then also the number of frames to run.
        script += ListApp::line(f, "release 400 " + ListApp::num(c.moves.back()));
        const auto shots = app.run(script, f);
        std::vector<double> views;
        for (long i = 1; i <= f; ++i)
            views.push_back(shots.at(i).view_y);
        EXPECT_EQ(views, c.views);
        EXPECT_TRUE(shots.at(f).flags.empty()) << "the drag's release chose a row";
        EXPECT_FALSE(shots.at(f).change);
    }
}

// The top clamp comes first, so on an area shorter than the view the bottom one has the last
// word and the view stands above the area's top.
TEST(DragScrolling, on_an_area_shorter_than_the_view_the_bottom_clamp_wins) {
    TestWorld t;
    list::register_kinds(t.kinds);
    ScreenDef s;
    s.name = "short";
    s.area = {850, 300};
    s.placed = {placed("scroll_view")};
    t.start({s});
    // A press and then a movement of 50 down would put the top at -50; the top clamp makes that 0,
    // and the bottom clamp then makes it 300 - 500 = -200.
    for (const TouchFrame& touch :
         {TouchFrame{true, true, false, 400, 100}, TouchFrame{false, true, false, 400, 150}}) {
        InputFrame in;
        in.touch = touch;
        t.frame(in);
    }
    EXPECT_EQ(t.world->view().y, -200);
}

TEST(DragScrolling, brings_row_25_fully_into_view_at_the_bottom) {
    ListApp app;
    app.scroll_to(k_bottom_top);
    const View& v = app.sim().world().view();
    EXPECT_EQ(v.h, 500);
    EXPECT_GE(v.y + v.h, row_y(25) + 78) << "row 25's band stays below the view";
}

// The desktop's wheel, touchpad and navigation keys move the list's view through the drag's own
// clamps, one step at a time in the order they came, and never choose a row. A row is 78 units,
// a page the view less one row (422).
TEST(WheelAndKeyScrolling, move_the_view_by_rows_pages_and_to_either_end_within_the_clamps) {
    const struct {
        const char* name;
        // Steps in one frame are clamped singly: up at the top stays at 0 and the step down then
        // gives 78, where their sum would give 0.
        std::string script;  // scroll events, relative frames
        // One view for each frame; their count also sets how many frames run. Three pages are 3 x
        // 422 = 1266 and a fourth would reach 1688, so the clamp gives the bottom instead. In the
        // drag case, frame 3 adds 50 of finger travel and 78 of wheel to the 50 before, which is
        // 178.
        std::vector<double> views;
    } cases[] = {
        {"a wheel notch down, then up", "1 scroll rows 1\n2 scroll rows -1\n", {78, 0}},
        {"up at the top stays at the top", "1 scroll rows -1\n", {0}},
        {"touchpad fractions add up", "1 scroll rows 0.25\n2 scroll rows 0.5\n", {19.5, 58.5}},
        {"arrows, several in one frame",
         "1 scroll rows 1\n1 scroll rows 1\n1 scroll rows 1\n",
         {234}},
        {"each step is clamped as it comes", "1 scroll rows -1\n1 scroll rows 1\n", {78}},
        {"Page Down twice, Page Up",
         "1 scroll pages 1\n2 scroll pages 1\n3 scroll pages -1\n",
         {422, 844, 422}},
        {"End, then down stays at the bottom",
         "1 scroll bottom\n2 scroll rows 1\n",
         {k_bottom_top, k_bottom_top}},
        {"Page Down past the bottom", "1 scroll pages 3\n2 scroll pages 1\n", {1266, k_bottom_top}},
        {"End, Page Up, Home",
         "1 scroll bottom\n2 scroll pages -1\n3 scroll top\n",
         {k_bottom_top, k_bottom_top - 422, 0}},
        {"a fast flick of the wheel", "1 scroll rows 100\n2 scroll rows -100\n", {k_bottom_top, 0}},
        {"a wheel step in the middle of a drag adds to the finger's travel",
         "1 press 400 400\n2 move 400 350\n3 move 400 300\n3 scroll rows 1\n4 release 400 300\n",
         {0, 50, 178, 178}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListApp app;
        const auto shots = app.run(c.script, static_cast<long>(c.views.size()));
        std::vector<double> views;
        // The map is ordered by frame, so the views come out in the order they happened.
        for (const auto& [frame, shot] : shots) {
            views.push_back(shot.view_y);
            EXPECT_TRUE(shot.flags.empty()) << "frame " << frame << " chose a row";
            EXPECT_FALSE(shot.change) << "frame " << frame;
        }
        EXPECT_EQ(views, c.views);
        EXPECT_EQ(app.sim().world().screen_name(), "room_menu");
    }
}

TEST(WheelAndKeyScrolling, clamp_the_top_first_and_the_bottom_second_like_the_drag) {
    const struct {
        // A top of 100 in an area of 300 passes the top clamp unchanged and then becomes 300 - 500
        // = -200.
        double top, view_h, area_h, want;
    } cases[] = {
        {-10, 500, 2180, 0},     {0, 500, 2180, 0},       {900, 500, 2180, 900},
        {1680, 500, 2180, 1680}, {1700, 500, 2180, 1680}, {100, 500, 300, -200},
        {-50, 500, 300, -200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list::clamp_view_top(c.top, c.view_h, c.area_h), c.want)
            << c.top << " in " << c.view_h << " of " << c.area_h;
    // Home and End on an area shorter than the view land on the bottom clamp too.
    for (ScrollBy by : {ScrollBy::top, ScrollBy::bottom})
        EXPECT_EQ(list::clamp_view_top(list::scrolled_top({by, 0}, 0, 500, 300), 500, 300), -200);
}

TEST(SongButton, a_release_chooses_only_when_the_finger_never_went_farther_than_12_units) {
    // Row 2 at the top of the list; the finger goes down on its text and moves before lifting.
    const struct {
        const char* name;
        Size display;
        // In display pixels. The farthest point counts, not the last one: going 40 out and back to
        // the press is a drag. The case of 12 up also scrolls the list by 12, so the same part of
        // the row stays under the finger.
        std::vector<std::pair<double, double>> path;  // press, moves..., the release point last
        bool chooses;
    } cases[] = {
        {"still", {850, 500}, {{400, 243}, {400, 243}}, true},
        {"12 across", {850, 500}, {{400, 243}, {412, 243}, {412, 243}}, true},
        {"13 across", {850, 500}, {{400, 243}, {413, 243}, {413, 243}}, false},
        {"12 up, the row following the finger",
         {850, 500},
         {{400, 243}, {400, 231}, {400, 231}},
         true},
        {"out 40 and back to the press point",
         {850, 500},
         {{400, 243}, {440, 243}, {400, 243}},
         false},
        {"24 pixels are 12 units on a double display",
         {1700, 1000},
         {{800, 486}, {824, 486}, {824, 486}},
         true},
        {"26 pixels are 13 units on a double display",
         {1700, 1000},
         {{800, 486}, {826, 486}, {826, 486}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.display = c.display;
        ListApp app(options);
        std::string script;
        const long last = static_cast<long>(c.path.size());
        for (long i = 0; i < last; ++i) {
            const auto [x, y] = c.path[static_cast<std::size_t>(i)];
            // The first point presses, the last one lifts and those between move; a path of two
            // points has no move at all.
            const char* event = i == 0 ? "press " : i + 1 == last ? "release " : "move ";
            script += ListApp::line(i + 1, event + ListApp::num(x) + " " + ListApp::num(y));
        }
        const Shot release = app.run(script, last).at(last);
        if (c.chooses) {
            EXPECT_EQ(release.flags, std::vector<int>{2});
            EXPECT_EQ(release.change, "room3");
        } else {
            EXPECT_TRUE(release.flags.empty());
            EXPECT_FALSE(release.change);
        }
    }
}

// Touches as the user makes them: a lift and a new press in one frame (a quick double tap, a
// fast re-swipe) are two touches a frame apart, and a point off the display chooses nothing.
TEST(Touch, each_scenario_moves_the_list_and_chooses_the_row_as_the_user_sees_them) {
    // At a scroll of 300 the header stops a tap at y 83 and lets one through at 84, which is list
    // y 384 and so in row 4's band. At a scroll of 40 it has faded out, and a tap at 118 reaches
    // list y 158 in row 1.
    const struct {
        const char* name;
        // Reached by ordinary drags, so a start other than 0 has to be more than 12, or the
        // scrolling itself would be a tap.
        double start_top;
        // Points off the display are held at its edge during a drag: moving from 400 to 100
        // scrolls 300, going on to -200 counts as 0 and adds 100, -300 adds nothing, and the
        // return to 50 takes 50 off again, which gives 350.
        std::string script;  // relative frames; the lines of one frame run in their order
        // The view's top edge at the end of each frame, and the slot chosen in the last frame
        // (whose view is the player's), if any.
        std::vector<double> views;
        // Whether a tap survives depends on the list too: a wheel step under a resting finger
        // carries the row away from it, so the lift chooses nothing, whereas a step after the lift
        // in the same frame comes too late to matter. In the double tap, the second press shares a
        // frame with the first lift and must not take the choice away from row 2.
        std::optional<int> chosen;
    } cases[] = {
        {"a drag's lift and a new press in one frame: the lift ends the drag where it is, and "
         "the next drag moves the list from its own press",
         0,
         "1 press 400 450\n2 move 400 250\n3 release 400 250\n3 press 400 400\n"
         "5 move 400 300\n6 release 400 300\n",
         {0, 200, 200, 200, 300, 300},
         std::nullopt},
        {"a double tap on rows 2 and 3 chooses row 2 at its own lift",
         0,
         "1 press 400 243\n2 release 400 243\n2 press 400 321\n",
         {0, 0},
         2},
        {"a press and its lift in one frame end the drag, so the next press starts afresh",
         0,
         "1 press 400 100\n1 release 400 100\n3 press 400 50\n4 move 400 20\n"
         "5 release 400 20\n",
         {0, 0, 0, 30, 30},
         std::nullopt},
        {"a tap above the display, where a row scrolled out of view lies, chooses nothing",
         300,
         "1 press 400 -20\n2 release 400 -20\n",
         {300, 300},
         std::nullopt},
        {"a press below the display drags nothing",
         0,
         "1 press 400 520\n2 move 400 300\n3 move 400 100\n4 release 400 100\n",
         {0, 0, 0, 0},
         std::nullopt},
        {"a drag that leaves the display goes on held at its edge",
         0,
         "1 press 400 400\n2 move 400 100\n3 move 400 -200\n4 move 400 -300\n"
         "5 move 400 50\n6 release 400 50\n",
         {0, 300, 400, 400, 350, 350},
         std::nullopt},
        {"a tap on the header, over a row scrolled under it, chooses nothing",
         300,
         "1 press 400 60\n2 release 400 60\n",
         {300, 300},
         std::nullopt},
        {"a tap just under the header chooses the row shown there",
         300,
         "1 press 400 130\n2 release 400 130\n",
         {300, 0},
         4},
        {"a tap that slides off the bottom edge is no tap: it chooses nothing",
         16,
         "1 press 400 497\n2 release 400 503\n",
         {16, 16},
         std::nullopt},
        {"a finger that dips into the bar below and comes back within a frame is no tap",
         16,
         "1 press 400 490\n2 move 400 520\n2 move 400 490\n3 release 400 490\n",
         {16, 16, 16},
         std::nullopt},
        {"a flick from row 4 to row 2 within one frame is a drag, not a tap on row 2",
         0,
         "1 press 400 399\n1 move 400 243\n1 release 400 243\n",
         {0, 0},
         std::nullopt},
        {"a press, a move in its own frame, a hold and a lift: the travel counts from the press",
         0,
         "1 press 400 399\n1 move 400 243\n4 release 400 243\n",
         {0, 0, 0, 0},
         std::nullopt},
        {"a press held while the wheel scrolls three rows chooses nothing",
         0,
         "1 press 400 243\n2 scroll rows 3\n3 release 400 243\n",
         {0, 234, 234},
         std::nullopt},
        {"a press held while Down steps three rows, and a step in the press's own frame",
         0,
         "1 press 400 243\n1 scroll rows 1\n2 scroll rows 1\n3 scroll rows 1\n"
         "4 release 400 243\n",
         {78, 156, 234, 234},
         std::nullopt},
        {"a step just after the lift leaves the tap a tap",
         0,
         "1 press 400 243\n2 release 400 243\n2 scroll rows 3\n",
         {0, 0},
         2},
        {"a tap on row 1's text, scrolled 40 units, where the header has faded out, chooses it",
         40,
         "1 press 400 118\n2 release 400 118\n",
         {40, 0},
         1},
        {"a tap on the last line where the header is opaque chooses nothing",
         300,
         "1 press 400 83\n2 release 400 83\n",
         {300, 300},
         std::nullopt},
        {"a tap on the first line below the header's opaque part chooses the row there",
         300,
         "1 press 400 84\n2 release 400 84\n",
         {300, 0},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListApp app;
        if (c.start_top > 0) app.scroll_to(c.start_top);
        const long last = static_cast<long>(c.views.size());
        const auto shots = app.run(c.script, last);
        std::vector<double> views;
        for (long f = 1; f <= last; ++f) {
            views.push_back(shots.at(f).view_y);
            // Only the last frame may leave the list; an earlier change would mean a choice at the
            // wrong moment.
            if (f < last) {
                EXPECT_FALSE(shots.at(f).change) << "frame " << f;
            }
        }
        EXPECT_EQ(views, c.views);
        if (c.chosen) {
            EXPECT_EQ(shots.at(last).change, "room3");
            EXPECT_EQ(shots.at(last).flags, std::vector<int>{*c.chosen});
        } else {
            EXPECT_FALSE(shots.at(last).change);
            EXPECT_TRUE(shots.at(last).flags.empty());
        }
    }
}

TEST(SongButton, highlights_the_row_under_a_resting_finger_behind_the_rows_text) {
    ListApp app;
    // An image of sprite0 drawn by a song button is the highlight. It is read from the last
    // drawing, so this is called again after each run.
    auto highlights = [&] {
        std::vector<ImageOp> out;
        for (const DrawOp& op : app.sim().world().last_drawing().ops)
            if (const auto* image = std::get_if<ImageOp>(&op.what))
                if (image->image == "sprite0" && op.by == "song_button") out.push_back(*image);
        return out;
    };
    // A place in the drawing order, where later operations cover earlier ones.
    auto first_row_text = [&] {
        const auto& ops = app.sim().world().last_drawing().ops;
        return std::find_if(ops.begin(), ops.end(),
                            [](const DrawOp& op) { return op.by == "object30"; }) -
               ops.begin();
    };
    app.run(ListApp::line(1, "press 400 243"), 1);
    const auto pressed = highlights();
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].frame, 1);
    EXPECT_EQ(pressed[0].x, 0);
    EXPECT_EQ(pressed[0].y, 204) << "the top of row 2's band";
    const auto& ops = app.sim().world().last_drawing().ops;
    const auto image_at = std::find_if(ops.begin(), ops.end(),
                                       [](const DrawOp& op) { return op.by == "song_button"; }) -
                          ops.begin();
    EXPECT_LT(image_at, first_row_text()) << "the highlight covers the text";

    // The finger is still down from the run before, and its 43 units of travel make the touch a
    // drag.
    app.run(ListApp::line(1, "move 400 200"), 1);
    EXPECT_TRUE(highlights().empty()) << "a drag shows no row as chosen";
    app.run(ListApp::line(1, "release 400 200"), 1);
    EXPECT_TRUE(highlights().empty());
}

// The pressed highlight follows the rule of the lift: a row shows pressed only while lifting the
// finger there would open it.
TEST(SongButton, shows_a_row_pressed_only_where_its_lift_would_choose_it) {
    const struct {
        const char* name;
        double start_top;
        std::string script;  // relative frames; the highlight is read after the last one
        // The finger is still down after these frames; no script here lifts it, so the list is not
        // left before the highlight is read.
        long frames;
        std::optional<int> highlighted;
    } cases[] = {
        {"resting on row 2", 0, "1 press 400 243\n", 1, 2},
        {"under the header's opaque part, over row 4", 300, "1 press 400 60\n", 1, std::nullopt},
        {"on row 1 where the header has faded out", 40, "1 press 400 118\n", 1, 1},
        {"moved from row 4 to row 2 in the press's own frame", 0,
         "1 press 400 399\n1 move 400 243\n", 1, std::nullopt},
        {"held while the wheel scrolled the list", 0, "1 press 400 243\n2 scroll rows 1\n", 2,
         std::nullopt},
        {"slid off the display below row 5", 16, "1 press 400 497\n2 move 400 503\n", 2,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListApp app;
        if (c.start_top > 0) app.scroll_to(c.start_top);
        app.run(c.script, c.frames);
        // Compared as a whole, so that a second highlight, or one that matches no button's edge,
        // fails too.
        std::vector<std::optional<int>> shown;
        for (const DrawOp& op : app.sim().world().last_drawing().ops) {
            const auto* image = std::get_if<ImageOp>(&op.what);
            if (!image || image->image != "sprite0" || op.by != "song_button") continue;
            std::optional<int> slot;
            // The operation does not name a slot, so it is matched by the top edge of a button's
            // band. Both are in list units, so the match holds for a scrolled list as well.
            for (const auto& e : app.sim().world().entities())
                if (e->kind() == "song_button" && e->y + e->area.y == image->y) slot = e->slot();
            shown.push_back(slot);
        }
        if (c.highlighted) {
            EXPECT_EQ(shown, std::vector<std::optional<int>>{c.highlighted});
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST(SongList, shows_from_the_top_again_after_a_visit_of_the_player) {
    ListApp app;
    app.scroll_to(900);
    // This first scrolls back from 900 to row_y(12) - 238, so the list is left while it stands
    // away from its top.
    const Shot release = app.tap_list_point(425, row_y(12) + 12);
    ASSERT_EQ(release.change, "room3");
    // Entered directly, without the player's own way back; the view must be at the top at once,
    // before another frame runs.
    app.sim().world().enter_screen("room_menu");
    EXPECT_EQ(app.sim().world().view().y, 0);
    // The scroller starts idle: a finger resting after the entry moves nothing.
    const auto shots =
        app.run(ListApp::line(1, "press 400 300") + ListApp::line(2, "move 400 300"), 2);
    EXPECT_EQ(shots.at(2).view_y, 0);
}

TEST(SongList, back_ends_the_app_in_the_frame_of_its_release_and_other_keys_do_not) {
    ListApp app;
    app.run(ListApp::line(1, "key 75"), 3);
    EXPECT_FALSE(app.sim().ended());
    // Five frames are asked for, but the key in the second one ends the app and run() stops there.
    const auto shots = app.run(ListApp::line(2, "key 8"), 5);
    EXPECT_EQ(shots.size(), 2u) << "the app went on after Back";
    EXPECT_TRUE(app.sim().ended());
    const auto& calls = app.sim().last_calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end_app"), calls.end());
}

// The advertising calls of one entry, in order, without the other helpers' calls.
std::vector<std::string> list_ad_calls(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    // The status call carries its answer, as in "ad_status NotReady", so it is matched by its
    // start and the other two as a whole.
    for (const std::string& c : calls)
        if (c.rfind("ad_status", 0) == 0 || c == "ad_show" || c == "ad_banner_remove")
            out.push_back(c);
    return out;
}

TEST(SongList, every_entry_asks_once_for_an_interstitial_then_removes_the_banner) {
    SimOptions options;
    // No waiting, so that the interstitial is ready one step after the load below.
    options.ads.delay = 0;
    ListApp app(options);
    EXPECT_EQ(list_ad_calls(app.sim().last_calls()),
              (std::vector<std::string>{"ad_status NotReady", "ad_banner_remove"}))
        << "the first entry, after the boot screen";
    // After 30 frames of resting on the list, the latest calls hold nothing of the entry's any
    // more.
    app.run("", 30);
    EXPECT_TRUE(list_ad_calls(app.sim().last_calls()).empty());

    app.sim().ads().load_interstitial();
    app.sim().step();
    // This check is recorded as well, and calls made between steps are listed with the next step,
    // so it comes before the entry's own calls.
    ASSERT_EQ(app.sim().ads().interstitial_status(), "Ready");
    app.sim().world().enter_screen("room_menu");
    app.sim().step();
    EXPECT_EQ(list_ad_calls(app.sim().last_calls()),
              (std::vector<std::string>{"ad_status Ready", "ad_status Ready", "ad_show",
                                        "ad_banner_remove"}))
        << "the test's own status check, then the entry's";
    // One show in all, as the first entry found NotReady and showed nothing.
    EXPECT_EQ(app.sim().ads().shows(), 1);
}

}  // namespace
}  // namespace lirik::testing
