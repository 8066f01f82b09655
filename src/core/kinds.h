// Every entity kind of the app, registered by the subsystem that owns it.
#pragma once

#include "runtime/kinds.h"

namespace lirik {

void register_core_kinds(KindRegistry& kinds);
void register_list_kinds(KindRegistry& kinds);
void register_player_kinds(KindRegistry& kinds);
void register_pointer_kinds(KindRegistry& kinds);
void register_caption_kinds(KindRegistry& kinds);
void register_presentation_kinds(KindRegistry& kinds);

namespace core {
KindRegistry make_kind_registry();
}

}  // namespace lirik
