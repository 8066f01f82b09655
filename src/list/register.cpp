/*
 * Adds the list screen's kinds to the registry it is given; the song button is registered over the
 * whole slot range, the others without slots.
 */
#include "list/register.h"
#include "list/drag_scroller.h"
#include "list/inert_button.h"
#include "list/list_drawer.h"
#include "list/row_placeholder.h"
#include "list/song_button.h"

namespace lirik::list {

void register_kinds(KindRegistry& kinds) {
    kinds.add<list::ListDrawer>();
    kinds.add_per_slot<list::SongButton>(catalogue::k_first_slot, catalogue::k_last_slot);
    kinds.add<list::InertButton>();
    kinds.add<list::RowPlaceholder>();
    kinds.add<list::DragScroller>();
}

}  // namespace lirik::list
