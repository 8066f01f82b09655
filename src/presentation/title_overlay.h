// list title overlay: sprite4 near the list's top right, over a band of the backdrop that the
// rows fade into as they scroll under it
#pragma once

#include <string_view>

#include "core/screens.h"
#include "presentation/view_drawer.h"

namespace lirik::presentation {

// The header band: the top of each list backdrop, opaque behind the title plate and fading to
// clear below it. Frame i belongs to the i-th of the picker's backdrops.
inline constexpr std::string_view k_header_band_image = "sprite9";
inline constexpr double k_header_band_height = core::k_list_header_band_height;  // clear below

class TitleOverlay final : public ViewDrawer {
  public:
    static constexpr std::string_view kind_name = "object72";
    TitleOverlay();
    void on_draw(Context& ctx) override;
};

}  // namespace lirik::presentation
