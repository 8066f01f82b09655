// Lyric sheet spawner: creates the sheet of every listed slot whose flag is set.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class SheetSpawner final : public Entity {
  public:
    static constexpr std::string_view kind_name = "panggil";
    void on_create(Context& ctx) override;
};

}  // namespace lirik::player
