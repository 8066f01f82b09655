/*
 * Builds the app's registry by passing one empty KindRegistry through the six subsystem
 * registration functions, then returns it by value.
 */
#include "core/kinds.h"

namespace lirik::core {

KindRegistry make_kind_registry() {
    KindRegistry kinds;
    register_core_kinds(kinds);
    register_list_kinds(kinds);
    register_player_kinds(kinds);
    register_pointer_kinds(kinds);
    register_caption_kinds(kinds);
    register_presentation_kinds(kinds);
    return kinds;
}

}  // namespace lirik::core
