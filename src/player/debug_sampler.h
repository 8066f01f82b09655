// Clock sampler with a debug overlay that shows the clock and the debug value; the overlay can
// be hidden, leaving a plain sampler.
#pragma once

#include <string>

#include "runtime/entity.h"

namespace lirik::player {

class DebugSampler final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object1";
    void on_step(Context& ctx) override;
    void on_draw(Context& ctx) override;

    void show_overlay(bool on) { m_overlay = on; }

  private:
    bool m_overlay = true;
};

// Whole numbers as plain digits, anything else with two decimals.
std::string overlay_number(double value);

}  // namespace lirik::player
