#include "pointers/lyric_camera.h"

#include <algorithm>
#include <cmath>

#include "core/state.h"
#include "pointers/cue_tables.h"
#include "pointers/line_marker.h"
#include "pointers/word_cursor.h"
#include "runtime/context.h"

namespace lirik::pointers {

namespace {

// A quarter of the way each frame: an 80-unit jump settles within about eight frames.
constexpr double k_ease = 0.25;
constexpr double k_settle = 0.5;  // closer than this the view simply arrives

struct Extent {
    double top = 0, bottom = 0;
};

Extent extent_of(Pointer pointer, Point at) {
    if (pointer == Pointer::marker) return {at.y, at.y + k_marker_height};
    return {at.y, at.y + k_cursor_height};
}

}  // namespace

// Runs after the pointers' step handlers (it is placed after them), so it sees where they
// arrived this frame; view-fixed drawers read the view later, in the draw phase.
void LyricCamera::on_step(Context& ctx) {
    const core::Globals& g = core::globals(ctx);
    if (g.paused()) return;
    const auto followed = followed_pointer(core::pack(ctx), g);
    if (!followed) return;

    const Entity* shown = ctx.find_first(
        followed->pointer == Pointer::marker ? LineMarker::kind_name : WordCursor::kind_name);
    if (!shown) return;

    View& view = ctx.view();
    const Extent pointer = extent_of(followed->pointer, Point{shown->x, shown->y});
    const double lowest = std::max(0.0, ctx.area().h - view.h);
    const double middle = (pointer.top + pointer.bottom) / 2;
    const double goal = std::clamp(middle - view.h / 3, 0.0, lowest);

    double top = view.y + (goal - view.y) * k_ease;
    if (!m_placed || std::fabs(goal - top) < k_settle) top = goal;
    m_placed = true;
    // Easing never lets the pointer slip off the display, whatever the size of a jump.
    top = std::clamp(top, pointer.bottom - view.h, pointer.top);
    view.y = std::clamp(top, 0.0, lowest);
}

}  // namespace lirik::pointers
