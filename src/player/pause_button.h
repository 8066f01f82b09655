// Tap pause button: toggles playback when a touch lifts over it; its image follows the state.
#pragma once

#include "runtime/entity.h"

namespace lirik::player {

class PauseButton final : public Entity {
  public:
    static constexpr std::string_view kind_name = "pasu_ya";
    void on_create(Context& ctx) override;
    void on_touch_release(Context& ctx) override;
    void on_step(Context& ctx) override;

    static constexpr const char* k_sprite = "sprite3";
};

}  // namespace lirik::player
