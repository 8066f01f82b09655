// Clock mover: travels two units a frame while playback runs; the samplers read its position.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class object46 final : public Entity {
  public:
    void on_step(Context& ctx) override;
};

}  // namespace lirik::player
