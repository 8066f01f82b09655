/*
 * Adds the presentation kinds to the registry, the list backdrops from their table and the others
 * by type.
 */
#include <string>

#include "presentation/ad_driver.h"
#include "presentation/backdrop.h"
#include "presentation/backdrop_picker.h"
#include "presentation/banner_ad.h"
#include "presentation/edge_overlay.h"
#include "presentation/player_backdrop.h"
#include "presentation/register.h"
#include "presentation/title_overlay.h"

namespace lirik::presentation {

void register_kinds(KindRegistry& kinds) {
    kinds.add<BackdropPicker>();
    // One class serves every backdrop kind, so each name gets a factory holding its own image; the
    // captured view outlives the loop because it points at a string literal.
    for (const BackdropKind& b : k_backdrop_kinds)
        kinds.add(std::string(b.kind),
                  [image = b.image] { return std::make_unique<Backdrop>(image); });
    kinds.add<PlayerBackdrop>();
    kinds.add<TitleOverlay>();
    kinds.add<EdgeOverlay>();
    kinds.add<AdDriver>();
    kinds.add<BannerAd>();
}

}  // namespace lirik::presentation
