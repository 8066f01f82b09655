#include <string>

#include "core/kinds.h"
#include "presentation/ads_baner.h"
#include "presentation/ads_interestial.h"
#include "presentation/back_ground.h"
#include "presentation/backdrop.h"
#include "presentation/draw_back.h"
#include "presentation/object72.h"
#include "presentation/object91.h"

namespace lirik {

void register_presentation_kinds(KindRegistry& kinds) {
    using namespace presentation;
    kinds.add("back_ground", [] { return std::make_unique<back_ground>(); });
    for (const BackdropKind& b : k_backdrop_kinds)
        kinds.add(std::string(b.kind),
                  [image = b.image] { return std::make_unique<backdrop>(image); });
    kinds.add("draw_back", [] { return std::make_unique<draw_back>(); });
    kinds.add("object72", [] { return std::make_unique<object72>(); });
    kinds.add("object91", [] { return std::make_unique<object91>(); });
    kinds.add("ads_interestial", [] { return std::make_unique<ads_interestial>(); });
    kinds.add("ads_baner", [] { return std::make_unique<ads_baner>(); });
}

}  // namespace lirik
