/*
 * Turns a block of text into positioned one-line draw ops: split at hard breaks, wrap at spaces,
 * measure, then align. The direct path and the cache share these steps. The cache stores the
 * broken and measured lines and repeats only the placing, so position, colour and alignment can
 * change without a miss. Its entries sit in a list ordered by last use, with an index whose keys
 * are views into that list, so the two must be changed together.
 */
#include "runtime/text_layout.h"

namespace lirik {

std::string_view to_string(HAlign h) {
    switch (h) {
        case HAlign::left:
            return "left";
        case HAlign::centre:
            return "centre";
        case HAlign::right:
            return "right";
    }
    return "left";
}

std::string_view to_string(VAlign v) {
    switch (v) {
        case VAlign::top:
            return "top";
        case VAlign::middle:
            return "middle";
        case VAlign::bottom:
            return "bottom";
    }
    return "top";
}

namespace {

// Returns views into the text, so they last only as long as its characters do. With hash breaks,
// CR and LF stay inside the line as ordinary characters.
std::vector<std::string_view> hard_lines(std::string_view text, LineBreaks breaks) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (breaks == LineBreaks::hash && c == '#') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        } else if (breaks == LineBreaks::newline && (c == '\r' || c == '\n')) {
            lines.push_back(text.substr(start, i - start));
            // Steps over the LF of a CR LF pair so it counts once: "a\r\nb" gives "a" and "b",
            // with no empty line between.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // Runs even when nothing is left, so empty text gives one empty line and "a\n" gives "a" and
    // "".
    lines.push_back(text.substr(start));
    return lines;
}

// Fills lines greedily. At 10 units a character and a width of 50, "aa bb cc" measures 80 and is
// split: "aa bb" is exactly 50 and stays together, and "cc" starts the next line.
void wrap_line(std::string_view line, double wrap_width, std::string_view font,
               const FontMetrics& metrics, std::vector<std::string>& out) {
    if (wrap_width < 0 || metrics.text_width(font, line) <= wrap_width) {
        out.emplace_back(line);
        return;
    }
    std::string current;
    std::size_t pos = 0;
    // The bound includes line.size() so that a trailing space yields a last empty word. After the
    // final word, pos is size + 1 and the loop ends.
    while (pos <= line.size()) {
        std::size_t space = line.find(' ', pos);
        if (space == std::string_view::npos) space = line.size();
        const std::string_view word = line.substr(pos, space - pos);
        std::string candidate =
            current.empty() ? std::string(word) : current + " " + std::string(word);
        // An empty current takes the word whatever its width, which keeps an overlong word whole
        // and avoids pushing an empty line before it.
        if (!current.empty() && metrics.text_width(font, candidate) > wrap_width) {
            out.push_back(std::move(current));
            current = std::string(word);
        } else {
            current = std::move(candidate);
        }
        pos = space + 1;
    }
    out.push_back(std::move(current));
}

}  // namespace

std::vector<std::string> break_lines(std::string_view text, LineBreaks breaks, double wrap_width,
                                     std::string_view font, const FontMetrics& metrics) {
    std::vector<std::string> out;
    for (std::string_view line : hard_lines(text, breaks)) {
        if (line.empty()) {
            out.emplace_back();
            continue;
        }
        wrap_line(line, wrap_width, font, metrics, out);
    }
    return out;
}

namespace {

// Places broken lines as the drawing state asks: shared by layout_text and the cache, so both
// give the same ops to the bit.
std::vector<TextOp> place_lines(const TextBlock& block, const DrawState& state,
                                const std::vector<std::string>& lines,
                                const std::vector<double>& widths, double pitch) {
    // Empty lines count towards the height. Three lines at pitch 20 and y 100 start at 70 for
    // middle and 40 for bottom.
    const double height = pitch * static_cast<double>(lines.size());
    double top = block.y;
    if (state.valign == VAlign::middle) top -= height / 2;
    if (state.valign == VAlign::bottom) top -= height;

    std::vector<TextOp> ops;
    ops.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Skipped only after its index is counted, so the lines below an empty one keep their
        // distance.
        if (lines[i].empty()) continue;
        TextOp op;
        op.width = widths[i];
        op.x = block.x;
        op.y = top + pitch * static_cast<double>(i);
        op.left = block.x;
        // x stays the alignment point and only left moves: x 100 and width 40 give left 80 when
        // centred, 60 when right-aligned.
        if (state.halign == HAlign::centre) op.left -= op.width / 2;
        if (state.halign == HAlign::right) op.left -= op.width;
        op.text = lines[i];
        op.font = state.font;
        op.colour = state.colour;
        op.halign = state.halign;
        op.valign = state.valign;
        ops.push_back(std::move(op));
    }
    return ops;
}

std::vector<double> widths_of(const std::vector<std::string>& lines, std::string_view font,
                              const FontMetrics& metrics) {
    std::vector<double> widths;
    widths.reserve(lines.size());
    for (const std::string& line : lines)
        widths.push_back(line.empty() ? 0 : metrics.text_width(font, line));
    return widths;
}

double pitch_of(const TextBlock& block, std::string_view font, const FontMetrics& metrics) {
    return block.pitch >= 0 ? block.pitch : metrics.line_height(font);
}

// Copies the value's raw bytes, so it suits plain numbers and enums, not types that hold pointers.
template <typename T>
void append_bytes(std::string& key, const T& value) {
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

}  // namespace

std::vector<TextOp> layout_text(const TextBlock& block, const DrawState& state,
                                const FontMetrics& metrics) {
    const std::vector<std::string> lines =
        break_lines(block.text, block.breaks, block.wrap_width, state.font, metrics);
    return place_lines(block, state, lines, widths_of(lines, state.font, metrics),
                       pitch_of(block, state.font, metrics));
}

// At least one entry is needed: with a limit of 0 the eviction step would read the back of an
// empty list.
TextLayoutCache::TextLayoutCache(std::size_t limit) : m_limit(limit > 0 ? limit : 1) {}

std::vector<TextOp> TextLayoutCache::layout(const TextBlock& block, const DrawState& state,
                                            const FontMetrics& metrics) {
    const Lines& l = lines(block, state, metrics);
    return place_lines(block, state, l.text, l.widths, l.pitch);
}

const TextLayoutCache::Lines& TextLayoutCache::lines(const TextBlock& block, const DrawState& state,
                                                     const FontMetrics& metrics) {
    // Stored widths belong to one metrics object, told apart by address; another one empties the
    // cache.
    if (m_metrics != &metrics) {
        m_index.clear();
        m_entries.clear();
        m_metrics = &metrics;
    }
    // Everything the breaking and measuring depend on; alignment only moves the lines.
    m_key.clear();
    append_bytes(m_key, block.wrap_width);
    append_bytes(m_key, block.pitch);
    append_bytes(m_key, block.breaks);
    // The length marks where the font ends: without it, font "ab" with text "c" and font "a" with
    // text "bc" would share a key.
    append_bytes(m_key, state.font.size());
    m_key.append(state.font);
    m_key.append(block.text);
    if (auto it = m_index.find(m_key); it != m_index.end()) {
        // Splicing moves the node to the front without copying it, so the index's iterator and key
        // view stay valid.
        m_entries.splice(m_entries.begin(), m_entries, it->second);
        return it->second->second;
    }
    ++m_layouts;
    Lines l;
    l.text = break_lines(block.text, block.breaks, block.wrap_width, state.font, metrics);
    l.widths = widths_of(l.text, state.font, metrics);
    l.pitch = pitch_of(block, state.font, metrics);
    if (m_entries.size() >= m_limit) {
        // Must come before pop_back, since the index key is a view of the string that pop_back
        // destroys.
        m_index.erase(m_entries.back().first);
        m_entries.pop_back();
    }
    m_entries.emplace_front(m_key, std::move(l));
    // Keyed by the copy inside the list node, not by m_key, which the next call overwrites.
    m_index.emplace(m_entries.front().first, m_entries.begin());
    return m_entries.front().second;
}

}  // namespace lirik
