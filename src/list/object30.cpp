#include "list/object30.h"

#include "content/pack.h"
#include "core/catalogue.h"
#include "list/script0.h"
#include "runtime/context.h"
#include "runtime/input.h"

namespace lirik::list {

void object30::on_create(Context& ctx) {
    script0(ctx);
    ctx.ads().remove_banner();
}

// The state set here stays set for whatever draws next, on this screen or the next.
void object30::on_draw(Context& ctx) {
    DrawState& state = ctx.draw_state();
    state.halign = HAlign::left;
    state.valign = VAlign::top;
    state.font = "font1";
    state.colour = k_black;
    for (int slot = core::k_first_slot; slot <= core::k_last_listed_slot; ++slot)
        ctx.draw_text(k_row_x, *core::slot_info(slot).row_y, ctx.pack().slot(slot).row);
}

void object30::on_key_release(Context& ctx, int key) {
    if (key == k_key_back) ctx.end_app();
}

}  // namespace lirik::list
