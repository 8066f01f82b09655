#include "core/kinds.h"

namespace lirik {

void register_list_kinds(KindRegistry& /*kinds*/) {}

}  // namespace lirik
