// The whole-second page steps that a caption sheet carries for a range of listed slots: each
// listed second of the selected slot's block moves the sheet one page step down, once.
#pragma once

#include <array>

#include "runtime/entity.h"

namespace lirik::captions {

class PageSteps {
  public:
    // A sheet carries the slots whose page steps the catalogue gives it.
    explicit PageSteps(int host_slot);

    bool carries_any() const { return m_first <= m_last; }
    // Entry j of a block owns flag a(j+1); blocks hold at most 23 entries.
    static constexpr int k_first_flag = 2;
    static constexpr int k_last_flag = 24;
    static constexpr double k_step = 250;  // units down

    void step(Context& ctx, Entity& sheet);
    void write_vars(VarSink& sink) const;

  private:
    int m_first = 1, m_last = 0;
    std::array<double, k_last_flag + 1> m_a{};  // at their own numbers
};

}  // namespace lirik::captions
