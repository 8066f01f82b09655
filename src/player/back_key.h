// Back on the player: silences the song and returns to the list five frames after the last
// Back release.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class BackKey final : public Entity {
  public:
    static constexpr std::string_view kind_name = "kembali";
    void on_key_release(Context& ctx, int key) override;
    void on_timer(Context& ctx, int timer) override;

    static constexpr int k_delay = 5;  // frames
};

}  // namespace lirik::player
