#include "core/kinds.h"
#include "pointers/lyric_camera.h"
#include "pointers/object100.h"
#include "pointers/object99.h"

namespace lirik {

void register_pointer_kinds(KindRegistry& kinds) {
    kinds.add("object99", [] { return std::make_unique<pointers::object99>(); });
    kinds.add("object100", [] { return std::make_unique<pointers::object100>(); });
    kinds.add("lyric_camera", [] { return std::make_unique<pointers::lyric_camera>(); });
}

}  // namespace lirik
