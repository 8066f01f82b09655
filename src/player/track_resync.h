// Track resynchroniser and clock sampler: restarts the selected track at the clock's time every
// 400 frames and keeps every listed track's start position on the clock.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/entity.h"

namespace lirik::player {

class TrackResync final : public Entity {
  public:
    static constexpr std::string_view kind_name = "musik_1";
    void on_create(Context& ctx) override;
    void on_timer(Context& ctx, int timer) override;
    void on_step(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

    static constexpr int k_stop_timer = 0;
    static constexpr int k_replay_timer = 1;
    static constexpr int k_first_stop = 200;  // frames from the screen's start
    static constexpr int k_cycle = 400;       // frames from one replay to the next stop

  private:
    // The clock as it stood when this step began: this frame's, as object1 samples first.
    double m_seconds = 0;
    std::vector<std::string_view> m_replaying;  // tracks the stop found playing
};

}  // namespace lirik::player
