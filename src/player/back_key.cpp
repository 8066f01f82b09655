#include "player/back_key.h"

#include "core/screens.h"
#include "core/state.h"
#include "runtime/context.h"
#include "runtime/input.h"

namespace lirik::player {

// The samplers write the clock again in this frame's step phase; the lasting reset is the
// list's. Each further Back arms the timer afresh.
void BackKey::on_key_release(Context& ctx, int key) {
    if (key != k_key_back) return;
    ctx.audio().stop_all();
    core::Globals& g = core::globals(ctx);
    g.waktu = 0;
    g.panjang = 0;
    set_timer(0, k_delay);
}

void BackKey::on_timer(Context& ctx, int) {
    ctx.goto_screen(core::k_list_screen);
}

}  // namespace lirik::player
