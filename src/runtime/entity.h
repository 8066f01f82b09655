// The base of every entity kind: position, speed, image, depth, touch area and frame timers,
// with the handlers the frame loop calls. A kind overrides only the handlers it uses.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/ads.h"
#include "runtime/geometry.h"

namespace lirik {

class Context;

inline constexpr int k_timer_count = 2;

// An entity's own variables, written into the simulator's trace.
class VarSink {
  public:
    virtual ~VarSink() = default;
    virtual void var(std::string_view name, double value) = 0;
};

struct Image {
    std::string sprite;  // empty: nothing to draw
    int frame = 0;
};

class Entity {
  public:
    virtual ~Entity() = default;
    Entity() = default;
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    virtual void on_create(Context&) {}
    virtual void on_step(Context&) {}
    // Without a draw handler of its own an entity is drawn as its image at its position.
    virtual void on_draw(Context& ctx);
    virtual void on_timer(Context&, int /*timer*/) {}
    virtual void on_key_release(Context&, int /*key*/) {}
    virtual void on_touch_release(Context&) {}
    virtual void on_ad_event(Context&, const AdRecord&) {}
    virtual void write_vars(VarSink&) const {}

    const std::string& kind() const { return m_kind; }
    std::optional<int> slot() const { return m_slot; }
    int instance_id() const { return m_instance_id; }

    // A timer set to n fires n frames later; n <= 0 leaves it idle.
    void set_timer(int timer, int frames);
    // Frames left, or -1 when idle.
    int timer(int timer) const { return m_timers.at(static_cast<std::size_t>(timer)); }

    double x = 0, y = 0;
    double hspeed = 0;
    int depth = 0;  // larger depths are drawn first, further back
    Image image;
    Rect area;  // touch area relative to (x, y); empty when the entity takes no touches

  private:
    friend class World;

    std::string m_kind;
    std::optional<int> m_slot;
    int m_instance_id = 0;
    long m_active_from_frame = 0;
    bool m_removed = false;
    std::array<int, k_timer_count> m_timers{-1, -1};
};

}  // namespace lirik
