// list title overlay: sprite4 near the list's top right
#pragma once

#include "presentation/view_drawer.h"

namespace lirik::presentation {

class object72 final : public ViewDrawer {
  public:
    static constexpr std::string_view kind_name = "object72";
    object72();
};

}  // namespace lirik::presentation
