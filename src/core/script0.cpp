#include "core/script0.h"

namespace lirik::core {

// Only the exact status counts; the routine keeps no loading state of its own.
void script0(Context& ctx) {
    if (ctx.ads().interstitial_status() == "Ready") ctx.ads().show_interstitial();
}

}  // namespace lirik::core
