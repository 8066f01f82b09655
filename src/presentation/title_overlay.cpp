#include "presentation/title_overlay.h"

#include <cstddef>
#include <optional>

#include "presentation/backdrop.h"
#include "runtime/context.h"

namespace lirik::presentation {

namespace {

// The band that matches the backdrop on the screen; none when the screen has no list backdrop.
std::optional<int> band_frame(const Context& ctx) {
    for (std::size_t i = 0; i < k_backdrop_kinds.size(); ++i)
        if (ctx.find_first(k_backdrop_kinds[i].kind)) return static_cast<int>(i);
    return std::nullopt;
}

}  // namespace

TitleOverlay::TitleOverlay() : ViewDrawer("sprite4", 431, 38, k_overlay_depth) {}

void TitleOverlay::on_draw(Context& ctx) {
    follow_view(ctx);
    if (const auto frame = band_frame(ctx)) {
        const View& view = ctx.view();
        ctx.draw_image(k_header_band_image, *frame, view.x, view.y);
    }
    ctx.draw_image(image.sprite, image.frame, x, y);
}

}  // namespace lirik::presentation
