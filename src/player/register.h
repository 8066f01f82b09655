// Registers the player kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::player {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::player
