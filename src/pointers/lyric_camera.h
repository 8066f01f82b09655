// Player camera: moves the view down with the shown pointer so the sung line stays in the upper
// third of the display.
#pragma once

#include "runtime/entity.h"

namespace lirik::pointers {

class LyricCamera final : public Entity {
  public:
    static constexpr std::string_view kind_name = "lyric_camera";
    void on_step(Context& ctx) override;

  private:
    bool m_placed = false;  // the first frame puts the view in place without easing
};

}  // namespace lirik::pointers
