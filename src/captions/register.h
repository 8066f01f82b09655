// Registers the captions kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::captions {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::captions
