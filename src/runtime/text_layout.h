// Text layout shared by every backend: hard breaks, wrapping at spaces, pitch and alignment.
#pragma once

#include <string>
#include <string_view>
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

}  // namespace lirik
