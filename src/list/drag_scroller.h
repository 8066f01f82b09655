// Drag scroller: while touch 0 is held the view's top edge follows the finger, kept inside the
// screen's area; it stops when the finger lifts. The desktop's wheel and keys move the same view
// within the same bounds.
#pragma once

#include "runtime/entity.h"
#include "runtime/input.h"

namespace lirik::list {

// The view's top edge kept inside the area: the top bound first, then the bottom one, so on an
// area shorter than its view the bottom bound wins and the edge ends above the area's top.
double clamp_view_top(double top, double view_h, double area_h);

// Where one scroll step takes the view's top edge, before the clamp: a row is the list's row
// pitch, a page the view's height less one row, so the last row of a page stays in sight.
double scrolled_top(const ScrollStep& step, double top, double view_h, double area_h);

class DragScroller final : public Entity {
  public:
    static constexpr std::string_view kind_name = "scroll_view";
    void on_step(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

  private:
    double m_scroll = 0;  // 1 while a drag is under way
    double m_prevy = 0;   // raw y of touch 0 at the drag's previous frame, display pixels
};

}  // namespace lirik::list
