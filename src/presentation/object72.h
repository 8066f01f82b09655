// list title overlay: sprite4 near the list's top right
#pragma once

#include "presentation/view_drawer.h"

namespace lirik::presentation {

class object72 final : public ViewDrawer {
  public:
    object72();
};

}  // namespace lirik::presentation
