#include "presentation/ad_driver.h"

#include <string>
#include <variant>

#include "core/state.h"
#include "presentation/ad_units.h"
#include "runtime/context.h"
#include "runtime/value.h"

namespace lirik::presentation {

namespace {

bool on_phone(Os os) {
    return os == Os::android || os == Os::ios;
}

bool is_true(const AdValue* value) {
    return value && std::holds_alternative<double>(*value) && truthy(std::get<double>(*value));
}

}  // namespace

// Every screen entry creates one, and on phones each load asked here would start a chain of
// retries of its own beside the one still running: a load outstanding is left to finish.
void AdDriver::on_create(Context& ctx) {
    ctx.ads().init(k_interstitial_unit);
    core::Globals& g = core::globals(ctx);
    if (eq(g.interLoading, 0)) ctx.ads().load_interstitial();
    g.interLoading = 1;
}

// A shown or failed interstitial is asked for again at the next step, with no pause and no
// limit; a load that is never answered keeps interLoading at 1 and so stops the asking.
void AdDriver::on_step(Context& ctx) {
    if (!on_phone(ctx.system().os())) return;
    const std::string status = ctx.ads().interstitial_status();
    core::Globals& g = core::globals(ctx);
    if (status != "Ready" && eq(g.interLoading, 0)) {
        ctx.ads().load_interstitial();
        g.interLoading = 1;
    }
}

void AdDriver::on_ad_event(Context& ctx, const AdRecord& record) {
    const AdValue* type = record.find("type");
    const bool loaded = is_true(record.find("loaded"));
    if (!type || !std::holds_alternative<std::string>(*type)) return;
    const std::string& name = std::get<std::string>(*type);
    if (name == "banner_load") {
        if (loaded) ctx.ads().move_banner(0, 0);
    } else if (name == "interstitial_load") {
        // A failed load ends the outstanding one just as a successful one does.
        core::globals(ctx).interLoading = 0;
    }
}

}  // namespace lirik::presentation
