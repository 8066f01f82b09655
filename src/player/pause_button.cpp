#include "player/pause_button.h"

#include "content/pack.h"
#include "core/state.h"
#include "player/toggle_pause.h"
#include "runtime/context.h"

namespace lirik::player {

// The touch area is the image's frame; without the image in the pack it takes no touches.
void PauseButton::on_create(Context& ctx) {
    image.sprite = k_sprite;
    if (const content::ImageDef* def = core::pack(ctx).image(k_sprite))
        area = Rect{-static_cast<double>(def->origin_x), -static_cast<double>(def->origin_y),
                    static_cast<double>(def->frame_width), static_cast<double>(def->height)};
}

// Leaves the whole-second timer alone, unlike the key.
void PauseButton::on_touch_release(Context& ctx) {
    toggle_pause(ctx);
}

void PauseButton::on_step(Context& ctx) {
    image.frame = core::globals(ctx).running() ? 0 : 1;
}

}  // namespace lirik::player
