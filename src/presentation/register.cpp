#include "core/kinds.h"

namespace lirik {

void register_presentation_kinds(KindRegistry& /*kinds*/) {}

}  // namespace lirik
