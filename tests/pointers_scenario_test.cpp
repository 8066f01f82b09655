// The pointers, the page steps and the camera on the shipped content with the app's own clock,
// frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "core/screens.h"
#include "platform/headless/simulator.h"
#include "runtime/input.h"
#include "runtime/value.h"

#include "support/packs.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;
using headless::Simulator;

// A song played from the list: the app boots, the list opens, then the player of `slot`.
struct Song {
    std::unique_ptr<Simulator> sim;

    explicit Song(int slot) {
        headless::SimOptions options;
        options.track_seconds = 600;  // long enough for every cue of every slot
        std::string error;
        sim = Simulator::create(*shipped_pack().pack, options, error);
        EXPECT_TRUE(sim) << error;
        sim->step();
        sim->open_player(slot);
    }

    void step() { sim->step(); }
    double waktu() const { return sim->globals().waktu; }
    double gerak() const { return sim->globals().gerak; }
    // Presses the on-screen pause key in the next frame: the key pauses, and the next press
    // resumes.
    void press_pause() {
        headless::ScriptEvent key;
        // Schedules the key rather than delivering it: nothing changes until the caller's next
        // step(), which runs frame() + 1. At frame 540 the key is scripted for 541, and a test
        // that reads the state before stepping still sees the old one.
        key.frame = sim->frame() + 1;
        key.type = headless::ScriptEvent::Type::key;
        key.key = k_key_pause;
        sim->set_script({key});
    }
    bool on_player() const { return sim->world().screen_name() == "room3"; }

    // Takes the first entity of the kind and throws when the current screen has none. The helpers
    // below look the entity up again for each reading instead of keeping the reference across
    // frames, so a song that leaves the player early ends a test with an exception rather than an
    // old value.
    const Entity& get(const std::string& kind) const {
        for (const auto& e : sim->world().entities())
            if (e->kind() == kind) return *e;
        throw std::runtime_error("no " + kind + " on " + sim->world().screen_name());
    }
    double marker_y() const { return get("object99").y; }
    std::pair<double, double> cursor() const {
        const Entity& e = get("object100");
        return {e.x, e.y};
    }
    // Steps until the clock the pointers read has passed `t`.
    void run_past(double t) {
        // Leaving the player also ends the loop, so a song shorter than `t` cannot keep it running
        // for ever.
        while (!gt(waktu(), t) && on_player())
            step();
    }
};

using Pos = std::pair<double, double>;

TEST(LineMarkerOnContent, slot_1_waits_for_16_37_then_steps_and_ends_2400_lower) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(1);
    const double start = 260;
    bool first_cue_seen = false;
    // Each pass steps first and then compares, so clock and marker belong to the same frame. The
    // clock goes up by 0.03334 a frame: 16.36994 is still under the first cue and must show 260,
    // and 16.40328 is past it and must show 310.
    while (!gt(song.waktu(), 290)) {
        song.step();
        if (!gt(song.waktu(), 16.37)) {
            ASSERT_EQ(song.marker_y(), start) << "clock " << song.waktu();
        } else if (!first_cue_seen) {
            first_cue_seen = true;
            EXPECT_EQ(song.marker_y(), start + 50) << "first frame past 16.37";
        }
        // 2400 is 48 steps of 50. From here to 290 the marker has to stand at 2660, so a cue lost
        // on the way or fired twice shows as a multiple of 50 off.
        if (gt(song.waktu(), 283.22)) {
            ASSERT_EQ(song.marker_y(), start + 2400);
        }
    }
    EXPECT_EQ(song.get("object99").image.sprite, "sprite1");
}

TEST(LineMarkerOnContent, a_cue_met_exactly_by_the_clock_fires_on_the_next_frame) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(20);  // cue 1 at 29.84, cue 2 at 33.34, the clock's value after 1000 frames
    // Stops on the frame whose clock meets cue 2, as 1000 steps of 0.03334 make 33.34. The
    // ASSERT_LT ends the test should the clock go over the value without equalling it, where the
    // loop would otherwise run on.
    while (!eq(song.waktu(), 33.34)) {
        ASSERT_LT(song.waktu(), 33.34);
        song.step();
    }
    // Cues fire on a clock strictly greater than their time, so here only cue 1 has moved the
    // marker. The next frame, at 33.37334, brings cue 2.
    EXPECT_EQ(song.marker_y(), 260 + 50);
    song.step();
    EXPECT_EQ(song.marker_y(), 260 + 100);
}

TEST(LineMarkerOnContent, holds_through_a_pause_between_cues_and_fires_the_next_cue_once) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(1);
    song.run_past(18);  // between cue 1 (16.37) and cue 2 (20.7)
    song.press_pause();
    song.step();  // the clock holds the value of the frame the pause begins in
    ASSERT_TRUE(eq(song.sim->globals().jalan, 1));
    const double held = song.waktu();
    // 150 frames are about five seconds of song, enough to take the clock from 18 past cue 2 at
    // 20.7 if the pause did not hold it.
    for (int f = 0; f < 150; ++f) {
        song.step();
        ASSERT_EQ(song.marker_y(), 310);
        ASSERT_EQ(song.waktu(), held);
    }
    // The first step of the loop below delivers this press. Up to 24.5 only cue 2 is due, so the
    // marker goes from 310 to 360, and counting the frames in which it changes tells one step from
    // a move spread over several frames.
    song.press_pause();
    int fired_frames = 0;
    double last = song.marker_y();
    while (!gt(song.waktu(), 24.5)) {
        song.step();
        if (song.marker_y() != last) ++fired_frames;
        last = song.marker_y();
    }
    EXPECT_EQ(song.marker_y(), 360);
    EXPECT_EQ(fired_frames, 1);
}

TEST(LineMarkerOnContent, slot_21_without_line_cues_never_moves_nor_do_the_whole_seconds) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    // A clock that goes up by 0.03334 equals a whole second again only after 50000 frames, and 320
    // seconds are about 9600, so entries that wait for an exact second get no chance to act.
    for (int slot : {21, 22, 23, 24, 25}) {
        Song song(slot);
        while (!gt(song.waktu(), 320)) {
            song.step();
            ASSERT_EQ(song.marker_y(), 260) << "slot " << slot << " clock " << song.waktu();
        }
    }
}

TEST(WordCursorOnContent, slot_1_follows_table_order_and_never_shows_its_first_cue) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(1);
    const struct {
        double past;
        Pos at;
    } checks[] = {{29.0, {425, 86}}, {30.0, {395, 89}}, {30.6, {473, 88}}, {32.49, {657, 89}}};
    // One song runs through all the rows, so `past` has to ascend. The first cue's position is
    // ruled out on each frame and not just at the rows, since it could otherwise show for a few
    // frames between two of them unseen.
    for (const auto& c : checks) {
        while (!gt(song.waktu(), c.past)) {
            song.step();
            ASSERT_NE(song.cursor(), (Pos{259, 94}));
        }
        EXPECT_EQ(song.cursor(), c.at) << "first frame past " << c.past;
    }
    while (!gt(song.waktu(), 245)) {
        song.step();
        ASSERT_NE(song.cursor(), (Pos{259, 94})) << "clock " << song.waktu();
    }
    EXPECT_EQ(song.cursor(), (Pos{615, 3123}));
}

TEST(WordCursorOnContent, reaches_a_cue_met_exactly_by_the_clock_on_the_frame_after) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(24);
    // 501 steps give 500 advances of the clock, as the first one leaves it at its start: 500 *
    // 0.03334 = 16.67. One frame later it reads 16.70334 and the cue is passed.
    for (int running = 0; running <= 500; ++running)
        song.step();  // the frame of the clock after 500 running frames: 16.67, cue 1's time
    EXPECT_TRUE(eq(song.waktu(), 16.67));
    EXPECT_EQ(song.cursor(), (Pos{425, 86}));
    song.step();
    EXPECT_EQ(song.cursor(), (Pos{292, 81}));
    EXPECT_EQ(song.get("object100").image.sprite, "sprite2");
}

TEST(WordCursorOnContent, slot_3_jumps_first_at_2_07) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    Song song(3);
    // The body checks a frame before the next one runs, so the loop leaves on the first frame past
    // the cue: 2.06708 is the last clock that keeps the start position and 2.10042 the first that
    // jumps.
    for (song.step(); !gt(song.waktu(), 2.07); song.step())
        ASSERT_EQ(song.cursor(), (Pos{425, 86})) << "clock " << song.waktu();
    EXPECT_EQ(song.cursor(), (Pos{317, 85}));
}

// The caption sheet spawned as lyricsim's `spawn caption_sheet:N` does.
struct SongWithSheet : Song {
    // The world holds the entity; the pointer is good while the player screen stands.
    Entity* sheet;
    // The base is built first, so the player is already open when the sheet is spawned into it.
    SongWithSheet(int slot, int sheet_slot)
        : Song(slot), sheet(sim->world().spawn(KindName{"caption_sheet", sheet_slot})) {}

    // Runs until the counter reaches `second`, checking the sheet never moved on the way.
    void run_to_second(int second, double expected_y) {
        // Returns at once when the counter already shows `second`. An ASSERT in here ends this
        // helper alone; the calling test goes on to its own checks.
        while (!eq(gerak(), second)) {
            step();
            ASSERT_TRUE(on_player()) << "the song ended before gerak " << second;
            // The arrival frame is left out because the step falls on it: for second 12 the sheet
            // goes from 0 to 250 in that very frame, and the caller tests the new value.
            if (!eq(gerak(), second)) {
                ASSERT_EQ(sheet->y, expected_y) << "gerak " << gerak();
            }
        }
    }
};

TEST(PageStepsOnContent, step_250_units_when_the_counter_reaches_each_listed_second) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    // Slot 3's first two seconds, and slot 4's two successive ones.
    const struct { int slot, first, second; } cases[] = {{3, 12, 48}, {4, 40, 41}};
    // Slot 4's second step must come although the first is only one counter value old, while slot
    // 3 has 36 seconds between its two, during which y has to stay at 250.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        SongWithSheet song(c.slot, 28);
        song.run_to_second(c.first, 0);
        EXPECT_EQ(song.sheet->y, 250);
        song.run_to_second(c.second, 250);
        EXPECT_EQ(song.sheet->y, 500);
    }
}

TEST(PageStepsOnContent, a_pause_beginning_on_a_listed_second_does_not_repeat_its_step) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    SongWithSheet song(3, 28);
    song.run_to_second(12, 0);
    song.press_pause();
    // The counter equals the listed second on all of these 100 frames, so a step taken on mere
    // equality would add 250 each time.
    for (int f = 0; f < 100; ++f) {
        song.step();
        ASSERT_EQ(song.sheet->y, 250);
        ASSERT_EQ(song.gerak(), 12);
    }
    song.press_pause();
    song.run_to_second(48, 250);
    EXPECT_EQ(song.sheet->y, 500);
}

TEST(PageStepsOnContent, slots_1_17_and_24_never_step) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    for (int slot : {1, 17, 24}) {
        SongWithSheet song(slot, 27);
        // Sheets 27 and 28 stand on the player together, so the test holds whichever of them would
        // carry the slot.
        const Entity* other = song.sim->world().spawn(KindName{"caption_sheet", 28});
        while (song.gerak() < 300) {
            song.step();
            ASSERT_TRUE(song.on_player());
            ASSERT_EQ(song.sheet->y, 0) << "slot " << slot << " sheet 27";
            ASSERT_EQ(other->y, 0) << "slot " << slot << " sheet 28";
        }
    }
}

// Every frame of a whole song: the shown pointer lies inside the view, and the view inside
// the screen's area.
void expect_pointer_in_view_for_whole_song(int slot, const std::string& kind, double top_offset,
                                           double bottom_offset, double until) {
    // The offsets run from the pointer's y to its upper and lower edge: 0 and 50 for the marker, 0
    // and 34 for the cursor. Pointer and view are read after the same step, so a view that follows
    // a jump one frame late fails.
    Song song(slot);
    while (!gt(song.waktu(), until)) {
        song.step();
        const Entity& pointer = song.get(kind);
        const View& view = song.sim->world().view();
        ASSERT_GE(pointer.y + top_offset, view.y) << "clock " << song.waktu();
        ASSERT_LE(pointer.y + bottom_offset, view.y + view.h) << "clock " << song.waktu();
        ASSERT_GE(view.y, 0);
        ASSERT_LE(view.y + view.h, core::k_player_area_height);
    }
}

TEST(LyricCameraOnContent, keeps_the_marker_in_view_for_the_whole_of_slot_1) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    expect_pointer_in_view_for_whole_song(1, "object99", 0, 50, 290);
}

TEST(LyricCameraOnContent, keeps_the_cursor_in_view_for_the_whole_of_slot_24) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    expect_pointer_in_view_for_whole_song(24, "object100", 0, 34, 270);
}

TEST(PlayerArea, is_tall_enough_for_every_block_and_cue) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::Pack& pack = *shipped_pack().pack;
    for (int slot = 1; slot <= 25; ++slot) {
        const content::SlotContent& c = pack.slot(slot);
        const catalogue::SlotInfo& info = catalogue::slot_info(slot);
        const bool group_a = info.layout == catalogue::LayoutGroup::a;
        if (c.lyrics) {
            // Line positions, plus the two lines that wrap in slot 11.
            std::size_t positions = 3;
            // Each line break adds one to the three positions already counted, the first line and
            // the two wraps. A text with 47 breaks has 50 positions, which in group a reach down
            // to 310 + 2500 = 2810.
            for (std::size_t at = c.lyrics->find("\r\n"); at != std::string::npos;
                 at = c.lyrics->find("\r\n", at + 2))
                ++positions;
            const double bottom = group_a ? 310 + 50.0 * static_cast<double>(positions)
                                          : 120 + 80.0 * static_cast<double>(positions);
            EXPECT_LE(bottom, core::k_player_area_height) << slot;
        }
        if (c.line_cues) {
            // The marker's lowest place plus its own height: 48 cues give 260 + 2400 + 50 = 2710.
            EXPECT_LE(260 + 50.0 * static_cast<double>(c.line_cues->size()) + 50,
                      core::k_player_area_height)
                << slot;
        }
        if (c.word_cues) {
            // 34 is the cursor's height, and the further 80 keeps one line of group b's pitch free
            // below it.
            for (const content::WordCue& cue : *c.word_cues)
                EXPECT_LE(cue.y + 34 + 80, core::k_player_area_height) << slot;
        }
    }
}

}  // namespace
}  // namespace lirik::testing
