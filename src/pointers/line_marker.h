// Line marker: a band behind the sung line that steps one line down as the clock passes each
// line cue of the selected slot.
#pragma once

#include <array>

#include "pointers/cue_tables.h"
#include "runtime/entity.h"

namespace lirik::pointers {

class LineMarker final : public Entity {
  public:
    static constexpr std::string_view kind_name = "object99";
    void on_create(Context& ctx) override;
    void on_step(Context& ctx) override;
    void write_vars(VarSink& sink) const override;

  private:
    // Fired flags a1 .. a70 at their own numbers; index 0 unused.
    std::array<double, k_marker_flags + 1> m_a{};

    // Moves the marker by `step` unless flag a<flag> has fired; flags outside a1..a70 never act.
    void fire(int flag, double step);
};

}  // namespace lirik::pointers
