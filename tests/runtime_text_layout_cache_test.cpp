// The text layout cache: the same ops as laying out afresh, and no breaking or measuring again
// while a block's text, font, wrap width, breaks and pitch stay the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/text_layout.h"

namespace lirik {
namespace {

// Uneven widths (font1 is wider), so any change in the arithmetic shows in the last bits.
class CountingFonts final : public FontMetrics {
  public:
    double text_width(std::string_view font, std::string_view text) const override {
        ++widths;
        return (font == "font1" ? 9.37 : 7.13) * static_cast<double>(text.size());
    }
    double line_height(std::string_view font) const override {
        return font == "font1" ? 31.7 : 23.3;
    }
    mutable long widths = 0;
};

void expect_same_ops(const std::vector<TextOp>& a, const std::vector<TextOp>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text) << i;
        // Exact: the trace prints these values in full.
        EXPECT_EQ(a[i].x, b[i].x) << i;
        EXPECT_EQ(a[i].y, b[i].y) << i;
        EXPECT_EQ(a[i].left, b[i].left) << i;
        EXPECT_EQ(a[i].width, b[i].width) << i;
        EXPECT_EQ(a[i].font, b[i].font) << i;
        EXPECT_EQ(a[i].colour, b[i].colour) << i;
        EXPECT_EQ(a[i].halign, b[i].halign) << i;
        EXPECT_EQ(a[i].valign, b[i].valign) << i;
    }
}

DrawState state(std::string font, HAlign h, VAlign v, std::uint32_t colour = k_white) {
    DrawState s;
    s.font = std::move(font);
    s.halign = h;
    s.valign = v;
    s.colour = colour;
    return s;
}

TEST(TextLayoutCache, gives_the_ops_of_a_fresh_layout_for_every_block_and_state) {
    const std::string lyrics =
        "Di ujung jalan ada lampu kuning\r\n\r\nyang menunggu kita pulang sore ini\nlagi";
    const std::string caption = "Satu#dua tiga empat lima enam tujuh##delapan";
    const TextBlock blocks[] = {
        {lyrics, 425.5, 120.25},
        {lyrics, 425.5, 120.25, 180, 41.3},
        {lyrics, 10, -37.1, 95.5},
        {caption, 300.1, 480.9, 120, -1, LineBreaks::hash},
        {"", 5, 5},
        {"satu", 0.1, 0.2, 0},
    };
    const DrawState states[] = {state("font0", HAlign::left, VAlign::top),
                                state("font1", HAlign::centre, VAlign::middle, 0x123456),
                                state("font0", HAlign::right, VAlign::bottom)};
    CountingFonts fonts;
    TextLayoutCache cache;
    // Twice over: the first pass fills the cache, the second reads it.
    for (int pass = 0; pass < 2; ++pass)
        for (const TextBlock& b : blocks)
            for (const DrawState& s : states) {
                SCOPED_TRACE(testing::Message() << "pass " << pass << " " << b.text.substr(0, 9)
                                                << " " << s.font << " " << to_string(s.halign));
                expect_same_ops(cache.layout(b, s, fonts), layout_text(b, s, fonts));
            }
}

TEST(TextLayoutCache, lays_out_again_only_when_what_the_lines_depend_on_changes) {
    const std::string text = "Kita pulang sebelum hujan turun di sawah";
    const TextBlock base{text, 100, 50, 150, 30};
    CountingFonts fonts;
    TextLayoutCache cache;
    DrawState s = state("font0", HAlign::left, VAlign::top);
    cache.layout(base, s, fonts);
    ASSERT_EQ(cache.layouts(), 1);

    // Placed elsewhere, aligned otherwise or coloured otherwise: the same lines, not measured.
    const long widths = fonts.widths;
    TextBlock moved = base;
    moved.x = 300;
    moved.y = 70;
    cache.layout(moved, s, fonts);
    DrawState aligned = state("font0", HAlign::centre, VAlign::bottom, 0xFF00FF);
    cache.layout(base, aligned, fonts);
    EXPECT_EQ(cache.layouts(), 1);
    EXPECT_EQ(fonts.widths, widths);

    // Each of these is a new layout.
    const std::string other_text = text + " lagi";
    TextBlock changed[4] = {base, base, base, base};
    changed[0].text = other_text;
    changed[1].wrap_width = 151;
    changed[2].pitch = 31;
    changed[3].breaks = LineBreaks::hash;
    long expected = 1;
    for (const TextBlock& b : changed) {
        cache.layout(b, s, fonts);
        EXPECT_EQ(cache.layouts(), ++expected);
    }
    cache.layout(base, state("font1", HAlign::left, VAlign::top), fonts);
    EXPECT_EQ(cache.layouts(), ++expected);
    // A copy of the text at another address is the same block.
    const std::string copy = text;
    cache.layout(TextBlock{copy, 100, 50, 150, 30}, s, fonts);
    EXPECT_EQ(cache.layouts(), expected);
}

TEST(TextLayoutCache, holds_at_most_its_limit_and_forgets_the_least_recent_block) {
    CountingFonts fonts;
    TextLayoutCache cache(3);
    const DrawState s;
    const std::string texts[] = {"satu", "dua", "tiga", "empat"};
    for (const std::string& t : texts)
        cache.layout(TextBlock{t, 0, 0}, s, fonts);
    EXPECT_EQ(cache.size(), 3U);
    EXPECT_EQ(cache.layouts(), 4);
    cache.layout(TextBlock{texts[3], 0, 0}, s, fonts);  // still held
    EXPECT_EQ(cache.layouts(), 4);
    cache.layout(TextBlock{texts[0], 0, 0}, s, fonts);  // the least recent went first
    EXPECT_EQ(cache.layouts(), 5);

    // Other metrics: nothing measured by the first set is reused.
    CountingFonts others;
    cache.layout(TextBlock{texts[3], 0, 0}, s, others);
    EXPECT_EQ(cache.layouts(), 6);
}

}  // namespace
}  // namespace lirik
