#include "player/kembali_kemenu.h"

#include "runtime/context.h"

namespace lirik::player {

void kembali_kemenu::on_create(Context&) {
    set_timer(0, k_delay);
}

void kembali_kemenu::on_timer(Context& ctx, int) {
    ctx.goto_screen("room_menu");
}

}  // namespace lirik::player
