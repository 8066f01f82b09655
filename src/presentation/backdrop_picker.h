// backdrop picker: brings one of the seven list backdrops into being, each equally likely
#pragma once

#include "runtime/entity.h"

namespace lirik::presentation {

class BackdropPicker final : public Entity {
  public:
    static constexpr std::string_view kind_name = "back_ground";
    void on_create(Context& ctx) override;
};

}  // namespace lirik::presentation
