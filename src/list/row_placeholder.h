// Row placeholder: a plain entity that the list screen's creation code turns into a song button.
#pragma once

#include "runtime/entity.h"

namespace lirik::list {

class row_placeholder final : public Entity {};

}  // namespace lirik::list
