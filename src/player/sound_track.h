// Clock sampler with the coarser factor: its clock runs 0.2 % fast.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class sound_track final : public Entity {
  public:
    void on_step(Context& ctx) override;
};

}  // namespace lirik::player
