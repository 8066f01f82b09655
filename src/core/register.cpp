#include "core/kinds.h"
#include "core/object90.h"

namespace lirik {

void register_core_kinds(KindRegistry& kinds) {
    kinds.add("object90", [] { return std::make_unique<core::object90>(); });
}

}  // namespace lirik
