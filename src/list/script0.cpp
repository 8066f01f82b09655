#include "list/script0.h"

#include <string>

namespace lirik::list {

// Looks at the service's status alone, never at any loading state of the app's own.
void script0(Context& ctx) {
    if (ctx.ads().interstitial_status() == "Ready") ctx.ads().show_interstitial();
}

}  // namespace lirik::list
