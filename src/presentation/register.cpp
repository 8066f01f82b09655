#include <string>

#include "presentation/ads_baner.h"
#include "presentation/ads_interestial.h"
#include "presentation/back_ground.h"
#include "presentation/backdrop.h"
#include "presentation/draw_back.h"
#include "presentation/object72.h"
#include "presentation/object91.h"
#include "presentation/register.h"

namespace lirik::presentation {

void register_kinds(KindRegistry& kinds) {
    kinds.add<back_ground>();
    for (const BackdropKind& b : k_backdrop_kinds)
        kinds.add(std::string(b.kind),
                  [image = b.image] { return std::make_unique<backdrop>(image); });
    kinds.add<draw_back>();
    kinds.add<object72>();
    kinds.add<object91>();
    kinds.add<ads_interestial>();
    kinds.add<ads_baner>();
}

}  // namespace lirik::presentation
