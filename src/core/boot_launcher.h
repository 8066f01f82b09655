// Boot entity: hands over to the song list at once and sets the display up for a phone.
#pragma once

#include "runtime/entity.h"

namespace lirik::core {

class BootLauncher final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object90";
    void on_create(Context& ctx) override;
};

}  // namespace lirik::core
