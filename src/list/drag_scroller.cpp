#include "list/drag_scroller.h"

#include "list/song_button.h"
#include "runtime/context.h"
#include "runtime/value.h"

namespace lirik::list {

double clamp_view_top(double top, double view_h, double area_h) {
    if (top < 0) top = 0;
    if (top + view_h > area_h) top = area_h - view_h;
    return top;
}

double scrolled_top(const ScrollStep& step, double top, double view_h, double area_h) {
    switch (step.by) {
        case ScrollBy::rows:
            return top + step.amount * k_row_pitch;
        case ScrollBy::pages:
            return top + step.amount * (view_h - k_row_pitch);
        case ScrollBy::top:
            return 0;
        case ScrollBy::bottom:
            return area_h - view_h;
    }
    return top;
}

// The press frame only records; each later held frame moves by the travel since the frame
// before; the release frame moves nothing. Scroll steps follow the drag, each one clamped as a
// drag's move is.
void DragScroller::on_step(Context& ctx) {
    const Touch& touch = ctx.touch();
    View& view = ctx.view();
    if (eq(m_scroll, 1)) {
        if (touch.held) {
            // Pixels to screen units, so the list stays under the finger on any display.
            const double travel =
                display_to_layer({0, touch.raw_y - m_prevy}, ctx.display(), {view.w, view.h}).y;
            view.y = clamp_view_top(view.y - travel, view.h, ctx.area().h);
            m_prevy = touch.raw_y;
        }
        if (touch.released) {
            m_prevy = 0;
            m_scroll = 0;
        }
    } else if (touch.pressed) {
        m_scroll = 1;
        m_prevy = touch.raw_y;
    }
    for (const ScrollStep& step : ctx.scrolls())
        view.y =
            clamp_view_top(scrolled_top(step, view.y, view.h, ctx.area().h), view.h, ctx.area().h);
}

void DragScroller::write_vars(VarSink& sink) const {
    sink.var("scroll", m_scroll);
    sink.var("prevy", m_prevy);
}

}  // namespace lirik::list
