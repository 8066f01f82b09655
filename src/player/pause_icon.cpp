/*
 * Takes its place anew from the view's corner at each draw, so it follows a moving view.
 */
#include "player/pause_icon.h"

#include "core/state.h"
#include "runtime/context.h"

namespace lirik::player {

void PauseIcon::on_draw(Context& ctx) {
    const View& view = ctx.view();
    x = view.x + k_offset_x;
    y = view.y + k_offset_y;
    ctx.draw_image("sprite5", core::globals(ctx).running() ? 0 : 1, x, y);
}

}  // namespace lirik::player
