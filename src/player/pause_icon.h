// Pause icon: a pause symbol while running, a play symbol while paused, fixed to the display.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class PauseIcon final : public Entity {
  public:
    static constexpr std::string_view kind_name = "draw_pause";
    void on_draw(Context& ctx) override;

    static constexpr double k_offset_x = 750;  // from the view's top-left corner
    static constexpr double k_offset_y = 410;
};

}  // namespace lirik::player
