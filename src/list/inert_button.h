// A button-shaped entity that only moves itself 2 units up when made; it selects nothing.
#pragma once

#include "runtime/entity.h"

namespace lirik::list {

class InertButton final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object29";
    void on_create(Context& ctx) override;
};

}  // namespace lirik::list
