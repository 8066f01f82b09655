// Shows the interstitial if the advertising service has one ready.
#pragma once

#include "runtime/context.h"

namespace lirik::list {

void script0(Context& ctx);

}  // namespace lirik::list
