/*
 * Stores the banner unit in the globals, adds the banner from there and moves it at once; AdDriver
 * repeats the move when a banner load succeeds.
 */
#include "presentation/banner_ad.h"

#include <string>

#include "core/state.h"
#include "presentation/ad_units.h"
#include "runtime/context.h"

namespace lirik::presentation {

void BannerAd::on_create(Context& ctx) {
    core::Globals& g = core::globals(ctx);
    g.banner_id2 = std::string(k_banner_unit);
    ctx.ads().add_banner(g.banner_id2, k_banner_format);
    ctx.ads().move_banner(0, 0);
}

}  // namespace lirik::presentation
