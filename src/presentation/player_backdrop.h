// player backdrop: the dark background0 behind the lyrics
#pragma once

#include "presentation/view_drawer.h"

namespace lirik::presentation {

class PlayerBackdrop final : public ViewDrawer {
  public:
    static constexpr std::string_view kind_name = "draw_back";
    PlayerBackdrop();
};

}  // namespace lirik::presentation
