#include "list/scroll_view.h"

#include "runtime/context.h"
#include "runtime/value.h"

namespace lirik::list {

// The press frame only records; each later held frame moves by the travel since the frame
// before; the release frame moves nothing.
void scroll_view::on_step(Context& ctx) {
    const Touch& touch = ctx.touch();
    if (eq(m_scroll, 1)) {
        if (touch.held) {
            View& view = ctx.view();
            // Pixels to screen units, so the list stays under the finger on any display.
            const double travel =
                display_to_layer({0, touch.raw_y - m_prevy}, ctx.display(), {view.w, view.h}).y;
            double top = view.y - travel;
            if (top < 0) top = 0;
            if (top + view.h > ctx.area().h) top = ctx.area().h - view.h;
            view.y = top;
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
}

void scroll_view::write_vars(VarSink& sink) const {
    sink.var("scroll", m_scroll);
    sink.var("prevy", m_prevy);
}

}  // namespace lirik::list
