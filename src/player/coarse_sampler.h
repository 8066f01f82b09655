// Clock sampler with the coarser factor: its clock runs 0.2 % fast.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class CoarseSampler final : public Entity {
  public:
    static constexpr std::string_view kind_name = "sound_track";
    void on_step(Context& ctx) override;
};

}  // namespace lirik::player
