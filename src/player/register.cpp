#include "core/kinds.h"

namespace lirik {

void register_player_kinds(KindRegistry& /*kinds*/) {}

}  // namespace lirik
