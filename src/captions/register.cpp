#include "core/kinds.h"

namespace lirik {

void register_caption_kinds(KindRegistry& /*kinds*/) {}

}  // namespace lirik
