#include "player/sheet_spawner.h"

#include "catalogue/catalogue.h"
#include "core/state.h"
#include "player/lyric_sheet.h"
#include "runtime/context.h"

namespace lirik::player {

// The dormant slots' flags are not looked at: their captions have no sheet here.
void SheetSpawner::on_create(Context& ctx) {
    for (int slot = catalogue::k_first_slot; slot <= catalogue::k_last_listed_slot; ++slot)
        if (core::globals(ctx).selected(slot)) ctx.create(KindName::of<LyricSheet>(slot), x, y);
}

}  // namespace lirik::player
