/*
 * Finds a pointer image first, then scans the same ops for the sheet text whose y is closest to
 * it; x plays no part.
 */
#include "platform/web/aloud/sung_line.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <variant>

namespace lirik::web {

namespace {

// The kinds and images as the pack and the world name them.
constexpr std::string_view k_sheet_kind = "lyric_sheet";
constexpr std::string_view k_cursor_image = "sprite2";
constexpr std::string_view k_marker_image = "sprite1";

const ImageOp* drawn_image(const FrameDrawing& drawing, std::string_view image) {
    for (const DrawOp& op : drawing.ops) {
        const auto* i = std::get_if<ImageOp>(&op.what);
        if (i && i->image == image) return i;
    }
    return nullptr;
}

}  // namespace

std::string sung_line(const FrameDrawing& drawing) {
    const ImageOp* pointer = drawn_image(drawing, k_cursor_image);
    // The marker counts only when no cursor is in the drawing, whichever op comes first.
    if (!pointer) pointer = drawn_image(drawing, k_marker_image);
    if (!pointer) return {};
    const TextOp* nearest = nullptr;
    double best = std::numeric_limits<double>::infinity();
    for (const DrawOp& op : drawing.ops) {
        const auto* t = std::get_if<TextOp>(&op.what);
        if (!t || op.by != k_sheet_kind) continue;
        const double d = std::abs(t->y - pointer->y);
        // Strictly less, so a tie keeps the earlier op: with the pointer at 100, lines at 90 then
        // 110 give the one at 90.
        if (d < best) {
            best = d;
            nearest = t;
        }
    }
    // Also empty when a pointer shows but the drawing has no sheet text.
    return nearest ? nearest->text : std::string();
}

}  // namespace lirik::web
