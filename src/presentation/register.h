// Registers the presentation kinds with the app's kind registry.
#pragma once

#include "runtime/kinds.h"

namespace lirik::presentation {

void register_kinds(KindRegistry& kinds);

}  // namespace lirik::presentation
