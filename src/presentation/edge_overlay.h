// list edge overlay: the sprite8 decoration at the left edge, beside the rows
#pragma once

#include "presentation/view_drawer.h"

namespace lirik::presentation {

class EdgeOverlay final : public ViewDrawer {
  public:
    static constexpr std::string_view kind_name = "object91";
    EdgeOverlay();
};

}  // namespace lirik::presentation
