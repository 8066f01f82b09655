/*
 * Hands the registry CaptionSheet with the catalogue's caption slots, 26 to 30, as first and last.
 */
#include "captions/register.h"
#include "captions/caption_sheet.h"
#include "catalogue/catalogue.h"

namespace lirik::captions {

void register_kinds(KindRegistry& kinds) {
    kinds.add_per_slot<CaptionSheet>(catalogue::k_first_caption_slot,
                                     catalogue::k_last_caption_slot);
}

}  // namespace lirik::captions
