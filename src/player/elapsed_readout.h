// Elapsed-time readout: counts the seconds of running time by its own one-second timer and
// shows them as "Waktu = MM:SS" at the bottom left of the display.
#pragma once

#include <string>

#include "runtime/entity.h"
#include "runtime/layout.h"

namespace lirik::player {

class ElapsedReadout final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object76";
    void on_create(Context& ctx) override;
    void on_timer(Context& ctx, int timer) override;
    void on_draw(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

    static constexpr int k_second = k_frames_per_second;  // frames

  private:
    int m_seconds = 0;
    int m_minute = 0;
};

// The number's digits, with "0" in front up to two characters.
std::string two_digits(int value);

}  // namespace lirik::player
