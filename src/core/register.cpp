#include "core/register.h"
#include "core/object90.h"

namespace lirik::core {

void register_kinds(KindRegistry& kinds) {
    kinds.add<core::object90>();
}

}  // namespace lirik::core
