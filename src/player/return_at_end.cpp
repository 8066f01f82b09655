/*
 * Arms timer 0 when created; its firing, `k_delay` later, opens the list screen.
 */
#include "player/return_at_end.h"

#include "core/screens.h"
#include "runtime/context.h"

namespace lirik::player {

void ReturnAtEnd::on_create(Context&) {
    set_timer(0, k_delay);
}

void ReturnAtEnd::on_timer(Context& ctx, int) {
    ctx.goto_screen(core::k_list_screen);
}

}  // namespace lirik::player
