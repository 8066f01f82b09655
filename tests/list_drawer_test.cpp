/*
 * Checks object30, the drawer of the list's rows, in worlds built from small screens and probe
 * kinds: what it asks of the advertising service on creation, which text operations it draws and
 * which drawing state it leaves behind. Each test registers the list's kinds before it starts the
 * world, runs a few frames and then reads what the fakes noted or the operations of the last
 * drawing. The last test compares two recordings of text measurements, one made ahead of the list
 * and one made by its own frame.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "core/script0.h"
#include "list/list_drawer.h"
#include "list/register.h"
#include "runtime/context.h"
#include "runtime/text_layout.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

// An advertising service that answers a fixed status and records what it was asked.
class StatusAds final : public Ads {
  public:
    explicit StatusAds(std::string status) : m_status(std::move(status)) {}

    void init(std::string_view) override { calls.push_back("init"); }
    void load_interstitial() override { calls.push_back("load"); }
    // Noted when asked, before the answer is given, so the order in calls shows that the status
    // was read before any show.
    std::string interstitial_status() override {
        calls.push_back("status");
        return m_status;
    }
    void show_interstitial() override { calls.push_back("show"); }
    void add_banner(std::string_view, int) override { calls.push_back("add_banner"); }
    void move_banner(double, double) override { calls.push_back("move_banner"); }
    void remove_banner() override { calls.push_back("remove_banner"); }
    std::vector<AdRecord> take_records() override { return {}; }

    // Kept in call order and public, so that a test can clear it between two phases.
    std::vector<std::string> calls;

  private:
    std::string m_status;
};

ScreenDef screen(std::string name, std::vector<Placement> placed) {
    ScreenDef s;
    s.name = std::move(name);
    s.placed = std::move(placed);
    return s;
}

TEST(ListDrawer, shows_an_interstitial_on_entry_only_when_the_status_is_exactly_ready) {
    const struct {
        std::string status;
        std::vector<std::string> calls;
    } cases[] = {
        {"Ready", {"status", "show", "remove_banner"}}, {"ready", {"status", "remove_banner"}},
        {"READY", {"status", "remove_banner"}},         {"Ready ", {"status", "remove_banner"}},
        {"NotReady", {"status", "remove_banner"}},      {"", {"status", "remove_banner"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("status '" + c.status + "'");
        StatusAds ads(c.status);  // outlives the world
        TestWorld t;
        list::register_kinds(t.kinds);
        // Starting enters the screen and creates object30, so the calls must be there before any
        // frame has run.
        t.start({screen("room_menu", {placed("object30")})}, t.with(ads));
        EXPECT_EQ(ads.calls, c.calls);
        t.frames(5);
        EXPECT_EQ(ads.calls, c.calls) << "the drawer asked again after its creation";

        ads.calls.clear();
        Context ctx(*t.world, nullptr);
        core::script0(ctx);
        // The routine asks and shows but leaves the banner alone, so the creation's list less its
        // last entry is expected: for "Ready" that is status, then show.
        std::vector<std::string> alone = c.calls;
        alone.pop_back();
        EXPECT_EQ(ads.calls, alone) << "the routine on its own, as the pause controls call it";
    }
}

TEST(ListDrawer, draws_the_25_rows_at_x_50_and_their_row_y_in_font1_black_left_and_top) {
    TestWorld t;
    list::register_kinds(t.kinds);
    for (int slot = 1; slot <= 30; ++slot)
        t.pack.slots[static_cast<std::size_t>(slot)].row = "row " + std::to_string(slot);
    // Something drawn earlier leaves every value of the drawing state otherwise.
    t.add_kind("painter", [](Probe& p) {
        p.depth = 5;
        p.draw = [](Probe&, Context& c) {
            c.draw_state() = DrawState{"font0", k_white, HAlign::right, VAlign::bottom};
        };
    });
    t.start({screen("room_menu", {placed("painter"), placed("object30")})});
    t.frames(2);

    std::vector<TextOp> rows;
    // std::get throws if object30 drew something other than text, which fails the test too.
    for (const DrawOp& op : t.world->last_drawing().ops)
        if (op.by == "object30") rows.push_back(std::get<TextOp>(op.what));
    // Fatal, because the loop below indexes rows by slot. Slots 26 to 30 were given a text above
    // and must still draw nothing.
    ASSERT_EQ(rows.size(), 25u) << "the dormant slots have no rows";
    for (int slot = 1; slot <= 25; ++slot) {
        const TextOp& row = rows[static_cast<std::size_t>(slot - 1)];
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.text, "row " + std::to_string(slot));
        EXPECT_EQ(row.x, 50);
        EXPECT_EQ(row.left, 50);
        EXPECT_EQ(row.y, *catalogue::slot_info(slot).row_y);
        EXPECT_EQ(row.font, "font1");
        EXPECT_EQ(row.colour, k_black);
        EXPECT_EQ(row.halign, HAlign::left);
        EXPECT_EQ(row.valign, VAlign::top);
    }
}

TEST(ListDrawer, leaves_left_top_font1_and_black_for_the_next_screen_to_start_with) {
    TestWorld t;
    list::register_kinds(t.kinds);
    // The screen before the list leaves every value of the drawing state otherwise.
    t.add_kind("painter", [](Probe& p) {
        p.draw = [](Probe&, Context& c) {
            c.draw_state() = DrawState{"font0", k_white, HAlign::centre, VAlign::bottom};
        };
        p.step = [](Probe&, Context& c) { c.goto_next_screen(); };
    });
    t.add_kind("leaver", [](Probe& p) {
        p.step = [](Probe&, Context& c) {
            if (c.frame() == 3) c.goto_next_screen();
        };
    });
    std::vector<DrawState> seen;
    t.add_kind("looker", [&](Probe& p) {
        p.draw = [&](Probe&, Context& c) { seen.push_back(c.draw_state()); };
    });
    t.start({screen("before", {placed("painter")}),
             screen("room_menu", {placed("object30"), placed("leaver")}),
             screen("next", {placed("looker")})});
    // Frame 1 belongs to the painter, frames 2 and 3 to the list, which the leaver ends in frame
    // 3, and frame 4 to the looker, so exactly one state is seen.
    t.frames(4);
    ASSERT_EQ(t.world->screen_name(), "next");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].font, "font1");
    EXPECT_EQ(seen[0].colour, k_black);
    EXPECT_EQ(seen[0].halign, HAlign::left);
    EXPECT_EQ(seen[0].valign, VAlign::top);
}

// Fixed metrics that note every text they measure.
class NotingFonts final : public FontMetrics {
  public:
    double text_width(std::string_view font, std::string_view text) const override {
        asked.emplace(std::string(font), std::string(text));
        // The width depends on the length alone, 10 units a byte, so "row 7" is 50 wide.
        return 10.0 * static_cast<double>(text.size());
    }
    double line_height(std::string_view) const override { return 30; }
    // Mutable because measuring is const. It is a set of font and text pairs, so a text measured
    // in several frames counts once.
    mutable std::set<std::pair<std::string, std::string>> asked;
};

// A page measures the rows while it opens, so that its first list frame measures nothing new:
// what the list's frame measures must be what the rows measured ahead were.
TEST(ListDrawer, the_rows_measured_ahead_are_every_text_its_frame_measures) {
    TestWorld t;
    list::register_kinds(t.kinds);
    for (int slot = 1; slot <= 30; ++slot)
        t.pack.slots[static_cast<std::size_t>(slot)].row =
            "row " + std::to_string(slot) + (slot % 3 == 0 ? "\r\nits singer" : "");
    NotingFonts ahead;
    DrawState state;
    // The font is part of each recorded pair, so the state must be the rows' own before any text
    // is laid out, or the two recordings would not match.
    list::set_row_state(state);
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot)
        layout_text(list::row_block(t.pack, slot), state, ahead);
    NotingFonts frame;
    t.start({screen("room_menu", {placed("object30")})}, t.with(frame));
    t.frames(2);
    ASSERT_EQ(frame.asked.size(), 26u) << "a line each, and the second line every third shares";
    // Only this direction is checked: a text measured ahead that the frame does not need would
    // pass, one that the frame needs and that was not measured ahead fails.
    for (const auto& [font, text] : frame.asked)
        EXPECT_EQ(ahead.asked.count({font, text}), 1u) << font << ": " << text;
}

}  // namespace
}  // namespace lirik::testing
