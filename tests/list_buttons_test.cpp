/*
 * Checks which selection flags a tap on the song list's buttons writes, where a button stands once
 * it is made, and which kinds take no touch. ButtonScreen starts a world with just the placements
 * a test gives it and plays a tap as two frames, after which the tests read the flags and the
 * change of screen. The expected flags come from the groups written out here, so an error in the
 * catalogue can't confirm itself.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "list/register.h"
#include "runtime/context.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

// Rows stand below the list's fixed header, where a row takes taps.
constexpr double k_row_top = 300;

Placement button(int slot, double x = 0, double y = k_row_top) {
    return Placement{KindName{"song_button", slot}, x, y, {}};
}

// The list's kinds on a test screen, with an empty player screen to change to.
struct ButtonScreen {
    TestWorld t;

    explicit ButtonScreen(std::vector<Placement> placed) {
        list::register_kinds(t.kinds);
        ScreenDef list;
        list.name = "buttons";
        list.placed = std::move(placed);
        ScreenDef player;
        player.name = "room3";
        // The list goes first, as the screen the world opens on and the taps land on.
        t.start({list, player});
    }

    // Touch 0 goes down in one frame and lifts in the next, at the same display point.
    void tap(double x, double y) {
        InputFrame press;
        press.touch = {true, true, false, x, y};
        t.frame(press);
        InputFrame release;
        release.touch = {false, false, true, x, y};
        t.frame(release);
    }

    std::vector<int> flags() const { return t.globals.selected_slots(); }
};

// The groups as the list's design gives them, written out apart from the catalogue.
const std::set<int> k_group_a = {2, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 17, 18, 19, 20, 23, 24, 26};
const std::set<int> k_group_b = {3, 12, 15, 21, 22, 25, 27, 28, 29};
// The three groups share no slot and together cover 1 to 30, so each slot falls under exactly one
// rule below.
const std::set<int> k_group_c = {1, 16, 30};

TEST(SongButton, each_slot_sets_its_own_flag_and_clears_exactly_the_flags_of_its_group) {
    for (int slot = 1; slot <= 30; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        ButtonScreen s({button(slot)});
        // With every flag set beforehand, a flag that the tap clears can be told from one it never
        // writes.
        for (int other = 1; other <= 30; ++other)
            s.t.globals.flag(other) = 1;
        s.tap(425, k_row_top);
        EXPECT_EQ(s.t.world->last_change(), "room3");

        std::set<int> written;
        if (k_group_a.count(slot)) written = k_group_a;
        if (k_group_b.count(slot)) written = k_group_b;
        // A button of group C clears group B as well as its own: slot 16 leaves itself and all of
        // group A, while slot 3, in group B, leaves itself, group A and group C.
        if (k_group_c.count(slot)) {
            written = k_group_b;
            written.insert(k_group_c.begin(), k_group_c.end());
        }
        std::vector<int> expected;
        for (int other = 1; other <= 30; ++other)
            if (other == slot || !written.count(other)) expected.push_back(other);
        EXPECT_EQ(s.flags(), expected);
    }
}

TEST(SongButton, a_release_over_two_buttons_runs_both_and_the_later_clears_only_what_it_writes) {
    // The flags start clear, and the order decides the result. With 15 then 16, the second clears
    // group B and only 16 is left; with 16 then 15, the second leaves group C alone and both stay.
    const struct {
        const char* name;
        int first, second;  // in instance order
        std::vector<int> flags;
    } cases[] = {
        {"two of group A", 2, 4, {4}},
        {"two of group B", 3, 12, {12}},
        {"two of group C", 1, 16, {16}},
        {"A then B", 2, 3, {2, 3}},
        {"B then A", 3, 2, {2, 3}},
        {"A then C", 7, 1, {1, 7}},
        {"C over a B", 15, 16, {16}},
        {"B over a C", 16, 15, {15, 16}},
        {"a dormant B over a listed B", 21, 27, {27}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonScreen s({button(c.first), button(c.second)});
        s.tap(425, k_row_top);
        EXPECT_EQ(s.flags(), c.flags);
        EXPECT_EQ(s.t.world->screen_name(), "room3");
    }
}

TEST(SongButton, is_nudged_2_up_when_made_except_the_kinds_of_slots_15_and_21) {
    std::vector<Placement> placed;
    for (int slot = 1; slot <= 30; ++slot)
        placed.push_back(button(slot, 0, 1000));
    placed.push_back(Placement{KindName{"object29", std::nullopt}, 0, 1000, {}});
    placed.push_back(Placement{KindName{"row_placeholder", std::nullopt}, 0, 1000, {}});
    ButtonScreen s(std::move(placed));
    for (const auto& e : s.t.world->entities()) {
        const std::string name = KindName{e->kind(), e->slot()}.to_string();
        // Kinds that stay at 1000; the rest, object29 among them, are expected at 998.
        const bool keeps_place =
            name == "song_button:15" || name == "song_button:21" || name == "row_placeholder";
        EXPECT_EQ(e->y, keeps_place ? 1000 : 998) << name;
        EXPECT_EQ(e->x, 0) << name;
    }
}

TEST(SongButton, neither_the_placeholder_nor_object29_takes_a_touch) {
    for (const char* kind : {"object29", "row_placeholder"}) {
        SCOPED_TRACE(kind);
        ButtonScreen s({Placement{KindName{kind, std::nullopt}, 0, k_row_top, {}}});
        // With an empty touch area there is nothing for the tap below to hit, though it lands
        // where a button would take it.
        EXPECT_TRUE(s.t.world->entities().at(0)->area.empty());
        s.tap(425, k_row_top);
        EXPECT_TRUE(s.flags().empty());
        EXPECT_FALSE(s.t.world->last_change());
    }
}

}  // namespace
}  // namespace lirik::testing
