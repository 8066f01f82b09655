// Registers the pointers kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::pointers {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::pointers
