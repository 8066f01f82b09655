// What the operating system offers the app, and a source of random choices.
#pragma once

#include <string_view>

namespace lirik {

enum class Os { desktop, android, ios };

std::string_view os_name(Os os);

class System {
  public:
    virtual ~System() = default;

    virtual Os os() const = 0;
    virtual void set_power_saving(bool on) = 0;
    // Drawing through an intermediate full-screen surface.
    virtual void set_intermediate_surface(bool on) = 0;
    virtual void end_app() = 0;
};

class Random {
  public:
    virtual ~Random() = default;

    // A whole number in [0, n), each equally likely.
    virtual int below(int n) = 0;
};

}  // namespace lirik
