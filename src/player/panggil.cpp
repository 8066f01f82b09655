#include "player/panggil.h"

#include "core/catalogue.h"
#include "core/globals.h"
#include "runtime/context.h"

namespace lirik::player {

// The dormant slots' flags are not looked at: their captions have no sheet here.
void panggil::on_create(Context& ctx) {
    for (int slot = core::k_first_slot; slot <= core::k_last_listed_slot; ++slot)
        if (ctx.globals().selected(slot)) ctx.create(KindName{"lyric_sheet", slot}, x, y);
}

}  // namespace lirik::player
