// The show-interstitial-if-ready routine of the list drawer and the pause controls.
#pragma once

#include "runtime/context.h"

namespace lirik::list {

void script0(Context& ctx);

}  // namespace lirik::list
