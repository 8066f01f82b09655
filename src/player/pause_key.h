// Pause key handler and whole-second counter: toggles playback on key 75 and raises `gerak`
// every 30 running frames.
#pragma once

#include "runtime/entity.h"
#include "runtime/layout.h"

namespace lirik::player {

class PauseKey final : public Entity {
  public:
    static constexpr std::string_view kind_name = "pause";
    void on_create(Context& ctx) override;
    void on_timer(Context& ctx, int timer) override;
    void on_key_release(Context& ctx, int key) override;

    static constexpr int k_second = k_frames_per_second;  // frames

  private:
    static constexpr int k_timer = 0;
};

}  // namespace lirik::player
