// The caption sheets on the shipped caption tables and fonts, the clock set frame by frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "captions/register.h"
#include "content/pack.h"
#include "core/globals.h"
#include "platform/fonts/ttf_metrics.h"
#include "runtime/world.h"

#include "support/packs.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;
using content::Caption;

// The player screen holding one caption sheet and nothing else, with the pack's own fonts.
struct CaptionPlayer {
    std::unique_ptr<fonts::TtfFonts> ttf;  // outlives the world that measures with it
    // Reads through the shipped pack's pointer, so a test must assert that the pack loaded before
    // it builds a player. Members are destroyed in reverse order, so this world goes before the
    // fonts it measures with.
    TestWorld t{*shipped_pack().pack, {.track_seconds = 600}};
    int slot;

    // The fonts are opened in the body because ttf is initialised before t, and it is t's pack
    // that names them. The caption kinds are registered before the screens are built from the
    // registry.
    explicit CaptionPlayer(int caption_slot) : slot(caption_slot) {
        std::string error;
        ttf = fonts::TtfFonts::open(t.pack.fonts, error);
        EXPECT_TRUE(ttf) << error;
        captions::register_kinds(t.kinds);
        t.start(app_screens_with(t.kinds), t.with(*ttf));
        t.world->enter_screen("room3");
        t.world->spawn(KindName{"caption_sheet", slot});
    }

    const std::vector<Caption>& captions() const {
        return *shipped_pack().pack->slot(slot).captions;
    }

    // Sets the clock afresh for one frame, so a test may also step back, as from 32 to 31.99.
    // Other drawing operations are dropped and the order is kept: a later entry is drawn over an
    // earlier one.
    std::vector<TextOp> at(double waktu) {
        t.globals.waktu = waktu;
        t.frame();
        std::vector<TextOp> ops;
        for (const DrawOp& op : t.world->last_drawing().ops)
            if (const auto* text = std::get_if<TextOp>(&op.what)) ops.push_back(*text);
        return ops;
    }
};

// The lines of a caption as it is written in its table.
std::vector<std::string> lines_of(const Caption& caption) {
    // Starts with one empty line, so front() is valid even for an empty text. "a#b" gives two
    // lines, and "a##b" three with an empty one in the middle.
    std::vector<std::string> lines(1);
    for (char c : caption.text) {
        if (c == '#')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Compares the first written line alone, and exactly, so a caption whose first line the sheet had
// to wrap would count as not shown.
bool shows(const std::vector<TextOp>& ops, const Caption& caption) {
    const std::string first = lines_of(caption).front();
    for (const TextOp& op : ops)
        if (op.text == first) return true;
    return false;
}

TEST(CaptionsOnContent, slot_30_shows_nothing_before_15_s_nor_after_193_s) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    CaptionPlayer p(30);
    // Counting in whole hundredths keeps rounding errors from piling up, and the last step, 1500 /
    // 100.0, is exactly the bound 15, which must still be empty.
    for (int centi = 0; centi <= 1500; ++centi)
        ASSERT_TRUE(p.at(centi / 100.0).empty()) << "clock " << centi / 100.0;
    EXPECT_FALSE(p.at(15.01).empty()) << "the first window opens at 15";
    // Steps of 0.07 s keep the number of frames down: the first reading is the bound 193 itself,
    // the last 259.99.
    for (int centi = 19300; centi <= 26000; centi += 7)
        ASSERT_TRUE(p.at(centi / 100.0).empty()) << "clock " << centi / 100.0;
}

TEST(CaptionsOnContent, slot_27_shows_neither_of_its_first_two_captions_at_their_shared_bound) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    CaptionPlayer p(27);
    const Caption& first = p.captions().at(0);
    const Caption& second = p.captions().at(1);
    // 32 ends the first window and begins the second. Both comparisons are strict, so a frame
    // exactly there draws neither, while 0.01 s to either side one of them shows.
    const std::vector<TextOp> at_bound = p.at(32);
    EXPECT_FALSE(shows(at_bound, first));
    EXPECT_FALSE(shows(at_bound, second));
    EXPECT_TRUE(shows(p.at(31.99), first));
    EXPECT_FALSE(shows(p.at(31.99), second));
    EXPECT_TRUE(shows(p.at(32.01), second));
    EXPECT_FALSE(shows(p.at(32.01), first));
}

TEST(CaptionsOnContent, slot_29_draws_two_captions_over_each_other_between_57_and_57_5) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    CaptionPlayer p(29);
    const Caption& fifth = p.captions().at(4);
    const Caption& sixth = p.captions().at(5);
    // Runs from 57.01 to 57.49, strictly inside both windows; the two bounds are checked after the
    // loop.
    for (int centi = 5701; centi < 5750; ++centi) {
        const std::vector<TextOp> ops = p.at(centi / 100.0);
        // Two captions of two lines each: entries 0 and 1 are the fifth's, 2 and 3 the sixth's.
        // The assertion stops the test before a shorter list is indexed.
        ASSERT_EQ(ops.size(), 4u) << "clock " << centi / 100.0;
        EXPECT_EQ(ops[0].text, lines_of(fifth)[0]);
        EXPECT_EQ(ops[2].text, lines_of(sixth)[0]) << "the later caption drawn over";
        EXPECT_EQ(ops[0].y, ops[2].y);
    }
    EXPECT_FALSE(shows(p.at(57), sixth));
    EXPECT_FALSE(shows(p.at(57.5), fifth));
}

TEST(CaptionsOnContent, slot_30_shows_nothing_between_164_and_164_5) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    CaptionPlayer p(30);
    // One caption stands on both sides of the gap, so it is the break between its windows that is
    // tested, not a change of text.
    const Caption& third = p.captions().at(2);
    EXPECT_TRUE(shows(p.at(163.9), third));
    for (int centi = 16400; centi <= 16450; ++centi)
        ASSERT_TRUE(p.at(centi / 100.0).empty()) << "clock " << centi / 100.0;
    EXPECT_TRUE(shows(p.at(164.6), third));
}

// Every caption alone in the middle of each window: its block is centred on (425, 250), so a
// two-line caption has its line boundary there and a three-line caption its middle line.
TEST(CaptionsOnContent, every_caption_is_centred_on_the_top_page_centre) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    int two_line = 0, three_line = 0;
    for (int slot = 26; slot <= 30; ++slot) {
        CaptionPlayer p(slot);
        for (const Caption& caption : p.captions()) {
            const std::size_t lines = lines_of(caption).size();
            for (const content::CaptionWindow& w : caption.windows) {
                const std::vector<TextOp> ops = p.at((w.lower + w.upper) / 2);
                // Another caption in the same frame adds lines, so the count differs and the
                // window is passed over. A caption that wraps is passed over the same way.
                if (ops.size() != lines || !shows(ops, caption)) continue;  // overlapped
                for (const TextOp& op : ops)
                    EXPECT_EQ(op.x, 425);
                // y is the top of a 40-unit line, so the block runs from the first y to the last y
                // + 40. Two lines at 210 and 250 give (210 + 250 + 40) / 2 = 250; three at 190,
                // 230 and 270 give 250 too.
                EXPECT_DOUBLE_EQ((ops.front().y + ops.back().y + 40) / 2, 250)
                    << "slot " << slot << " " << caption.text;
                if (lines == 2) {
                    ++two_line;
                    EXPECT_DOUBLE_EQ(ops[1].y, 250);
                }
                if (lines == 3) {
                    ++three_line;
                    EXPECT_DOUBLE_EQ(ops[1].y + 20, 250);
                }
            }
        }
    }
    // Without these counts the test would pass even if each window had been skipped as overlapped.
    EXPECT_GT(two_line, 0);
    EXPECT_GT(three_line, 0);
}

}  // namespace
}  // namespace lirik::testing
