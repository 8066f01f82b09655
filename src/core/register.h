// Registers the core kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::core {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::core
