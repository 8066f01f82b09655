// Drag scroller: while touch 0 is held the view's top edge follows the finger, kept inside the
// screen's area; it stops when the finger lifts.
#pragma once

#include "runtime/entity.h"

namespace lirik::list {

class scroll_view final : public Entity {
  public:
    static constexpr std::string_view kind_name = "scroll_view";
    void on_step(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

  private:
    double m_scroll = 0;  // 1 while a drag is under way
    double m_prevy = 0;   // raw y of touch 0 at the drag's previous frame, display pixels
};

}  // namespace lirik::list
