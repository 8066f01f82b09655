// The common ground of the backdrops and overlays: an image held at a fixed place on the display.
#pragma once

#include <string_view>

#include "runtime/entity.h"

namespace lirik::presentation {

// Backdrops sit behind everything, the text draws at depths 0 to 10, and the fixed overlays
// stand in front of it, so a dragged list runs under the header instead of across it.
inline constexpr int k_backdrop_depth = 1000;
inline constexpr int k_overlay_depth = -100;

class ViewDrawer : public Entity {
  public:
    ViewDrawer(std::string_view image_name, double offset_x, double offset_y, int draw_depth);

    // Takes its position from the view at drawing time, after the steps have moved the view, so
    // the image never trails a scroll by a frame.
    void on_draw(Context& ctx) override;

  protected:
    void follow_view(Context& ctx);

  private:
    double m_offset_x;
    double m_offset_y;
};

}  // namespace lirik::presentation
