#include "list/script0.h"

#include "runtime/ads.h"

namespace lirik::list {

// Only the service's own status counts; no loading state of the app's is consulted.
void script0(Context& ctx) {
    if (ctx.ads().interstitial_status() == "Ready") ctx.ads().show_interstitial();
}

}  // namespace lirik::list
