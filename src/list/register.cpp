#include "core/kinds.h"
#include "list/object29.h"
#include "list/object30.h"
#include "list/row_placeholder.h"
#include "list/scroll_view.h"
#include "list/song_button.h"

namespace lirik {

void register_list_kinds(KindRegistry& kinds) {
    kinds.add("object30", [] { return std::make_unique<list::object30>(); });
    kinds.add_per_slot("song_button", core::k_first_slot, core::k_last_slot,
                       [](int slot) { return std::make_unique<list::song_button>(slot); });
    kinds.add("object29", [] { return std::make_unique<list::object29>(); });
    kinds.add("row_placeholder", [] { return std::make_unique<list::row_placeholder>(); });
    kinds.add("scroll_view", [] { return std::make_unique<list::scroll_view>(); });
}

}  // namespace lirik
