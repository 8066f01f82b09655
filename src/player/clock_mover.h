// Clock mover: travels two units a frame while playback runs; the samplers read its position.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class ClockMover final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object46";
    void on_step(Context& ctx) override;
};

}  // namespace lirik::player
