/*
 * Arms timer 0 on creation and goes to the list screen when it fires.
 */
#include "player/kembali_kemenu.h"

#include "core/screens.h"
#include "runtime/context.h"

namespace lirik::player {

void kembali_kemenu::on_create(Context&) {
    set_timer(0, k_delay);
}

void kembali_kemenu::on_timer(Context& ctx, int) {
    ctx.goto_screen(core::k_list_screen);
}

}  // namespace lirik::player
