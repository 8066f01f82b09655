// The operating system as the app sees it through SDL, and random choices from the device.
#pragma once

#include <random>

#include "runtime/system.h"

namespace lirik::sdl {

class DeviceSystem final : public System {
  public:
    DeviceSystem();

    Os os() const override { return m_os; }
    void set_power_saving(bool on) override;
    // The renderer always draws straight to the window; there is no surface to switch.
    void set_intermediate_surface(bool) override {}
    void end_app() override { m_ended = true; }
    bool ended() const { return m_ended; }

  private:
    Os m_os;
    bool m_ended = false;
};

class DeviceRandom final : public Random {
  public:
    DeviceRandom() : m_engine(std::random_device{}()) {}
    int below(int n) override {
        if (n <= 1) return 0;
        return std::uniform_int_distribution<int>(0, n - 1)(m_engine);
    }

  private:
    std::mt19937 m_engine;
};

}  // namespace lirik::sdl
