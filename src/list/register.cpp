#include "list/register.h"
#include "list/object29.h"
#include "list/object30.h"
#include "list/row_placeholder.h"
#include "list/scroll_view.h"
#include "list/song_button.h"

namespace lirik::list {

void register_kinds(KindRegistry& kinds) {
    kinds.add<list::object30>();
    kinds.add_per_slot<list::song_button>(catalogue::k_first_slot, catalogue::k_last_slot);
    kinds.add<list::object29>();
    kinds.add<list::row_placeholder>();
    kinds.add<list::scroll_view>();
}

}  // namespace lirik::list
