// The simulated operating system and a seeded source of random choices.
#pragma once

#include <cstdint>
#include <random>

#include "platform/headless/call_log.h"
#include "runtime/system.h"

namespace lirik::headless {

// Stands in for the operating system by remembering the settings the app makes and logging its
// request to end, while a seeded generator supplies repeatable choices.
class HeadlessSystem final : public System {
  public:
    HeadlessSystem(CallLog& log, Os os) : m_log(log), m_os(os) {}

    Os os() const override { return m_os; }
    void set_power_saving(bool on) override { m_power_saving = on; }
    void set_intermediate_surface(bool on) override { m_intermediate_surface = on; }
    void end_app() override { m_log.add("end_app"); }

    bool power_saving() const { return m_power_saving; }
    bool intermediate_surface() const { return m_intermediate_surface; }

  private:
    CallLog& m_log;
    Os m_os;
    bool m_power_saving = true;
    bool m_intermediate_surface = true;
};

class SeededRandom final : public Random {
  public:
    explicit SeededRandom(std::uint64_t seed) : m_engine(seed) {}

    int below(int n) override {
        // With at most one choice nothing is drawn, so the sequence does not advance.
        if (n <= 1) return 0;
        // The remainder keeps the result within 0 to n - 1: a draw of 17 with n = 5 gives 2.
        return static_cast<int>(m_engine() % static_cast<std::uint64_t>(n));
    }

  private:
    std::mt19937_64 m_engine;
};

}  // namespace lirik::headless
