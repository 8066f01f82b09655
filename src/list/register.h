// Registers the list kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::list {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::list
