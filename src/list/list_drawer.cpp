/*
 * Draws the text block of each listed slot on every draw and ends the app on Back. Creation runs
 * core::script0 and then takes the banner down. set_row_state and row_block hold no state of their
 * own, so other code can lay out a row exactly as on_draw does.
 */
#include "list/list_drawer.h"

#include "catalogue/catalogue.h"
#include "content/pack.h"
#include "core/script0.h"
#include "core/state.h"
#include "runtime/context.h"
#include "runtime/input.h"

namespace lirik::list {

void set_row_state(DrawState& state) {
    state.halign = HAlign::left;
    state.valign = VAlign::top;
    state.font = "font1";
    state.colour = k_black;
}

// The slot must have a row_y, since it is dereferenced without a test.
TextBlock row_block(const content::Pack& pack, int slot) {
    return TextBlock{pack.slot(slot).row, k_row_x,
                     static_cast<double>(*catalogue::slot_info(slot).row_y)};
}

void ListDrawer::on_create(Context& ctx) {
    core::script0(ctx);
    ctx.ads().remove_banner();
}

// The state set here stays set for whatever draws next, on this screen or the next.
void ListDrawer::on_draw(Context& ctx) {
    set_row_state(ctx.draw_state());
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot)
        ctx.draw_text_block(row_block(core::pack(ctx), slot));
}

void ListDrawer::on_key_release(Context& ctx, int key) {
    if (key == k_key_back) ctx.end_app();
}

}  // namespace lirik::list
