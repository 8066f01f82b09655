// Clock sampler with a debug overlay that shows the clock and the debug value.
#pragma once

#include <string>

#include "runtime/entity.h"

namespace lirik::player {

class object1 final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object1";
    void on_step(Context& ctx) override;
    void on_draw(Context& ctx) override;
};

// Whole numbers as plain digits, anything else with two decimals.
std::string overlay_number(double value);

}  // namespace lirik::player
