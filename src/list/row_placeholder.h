// Row placeholder: a plain entity that the list screen's creation code turns into a song button.
#pragma once

#include "runtime/entity.h"

namespace lirik::list {

class RowPlaceholder final : public Entity {
  public:
    static constexpr std::string_view kind_name = "row_placeholder";
};

}  // namespace lirik::list
