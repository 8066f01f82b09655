#include "pointers/register.h"
#include "pointers/lyric_camera.h"
#include "pointers/object100.h"
#include "pointers/object99.h"

namespace lirik::pointers {

void register_kinds(KindRegistry& kinds) {
    kinds.add<pointers::object99>();
    kinds.add<pointers::object100>();
    kinds.add<pointers::lyric_camera>();
}

}  // namespace lirik::pointers
