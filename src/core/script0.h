// Shows the interstitial if the advertising service has one ready; the list and both pause
// controls call it.
#pragma once

#include "runtime/context.h"

namespace lirik::core {

void script0(Context& ctx);

}  // namespace lirik::core
