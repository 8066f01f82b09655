#include "core/kinds.h"

namespace lirik {

void register_pointer_kinds(KindRegistry& /*kinds*/) {}

}  // namespace lirik
