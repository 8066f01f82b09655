#include "captions/caption_sheet.h"
#include "core/kinds.h"

namespace lirik {

void register_caption_kinds(KindRegistry& kinds) {
    kinds.add_per_slot("caption_sheet", 26, 30,
                       [](int slot) { return std::make_unique<captions::caption_sheet>(slot); });
}

}  // namespace lirik
