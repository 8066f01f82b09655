// Text layout shared by every backend: hard breaks, wrapping at spaces, pitch and alignment.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/drawing.h"

namespace lirik {

// Which characters end a line. Lyric blocks break at CR LF; captions at '#'.
enum class LineBreaks { newline, hash };

struct TextBlock {
    std::string_view text;
    double x = 0, y = 0;
    double wrap_width = -1;  // none when negative
    double pitch = -1;       // the font's line height when negative
    LineBreaks breaks = LineBreaks::newline;
};

// Splits at hard breaks (CR LF, LF or CR count as one break each), then wraps every line wider
// than the wrap width at spaces. A single word wider than the width stays whole.
std::vector<std::string> break_lines(std::string_view text, LineBreaks breaks, double wrap_width,
                                     std::string_view font, const FontMetrics& metrics);

// Lays the block out with the drawing state: one op per non-empty line, empty lines taking a
// pitch.
std::vector<TextOp> layout_text(const TextBlock& block, const DrawState& state,
                                const FontMetrics& metrics);

// layout_text that keeps the broken and measured lines of the blocks drawn lately: a block drawn
// again with the same text, font, wrap width, breaks and pitch is not broken or measured again,
// only placed. The ops are exactly those layout_text gives. One cache serves one set of metrics.
class TextLayoutCache {
  public:
    static constexpr std::size_t k_default_limit = 256;

    explicit TextLayoutCache(std::size_t limit = k_default_limit);

    std::vector<TextOp> layout(const TextBlock& block, const DrawState& state,
                               const FontMetrics& metrics);

    std::size_t size() const { return m_entries.size(); }
    // Blocks broken and measured so far (misses).
    long layouts() const { return m_layouts; }

  private:
    struct Lines {
        std::vector<std::string> text;
        std::vector<double> widths;
        double pitch = 0;
    };
    using Entries = std::list<std::pair<std::string, Lines>>;

    const Lines& lines(const TextBlock& block, const DrawState& state, const FontMetrics& metrics);

    std::size_t m_limit;
    const FontMetrics* m_metrics = nullptr;
    Entries m_entries;  // most recent first
    std::unordered_map<std::string_view, Entries::iterator> m_index;
    std::string m_key;
    long m_layouts = 0;
};

}  // namespace lirik
