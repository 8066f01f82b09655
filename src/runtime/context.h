// What a handler can reach: the shared state, the platform, the view, drawing, and the
// creation, change and removal of entities. Handlers never reach each other directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/ads.h"
#include "runtime/audio.h"
#include "runtime/drawing.h"
#include "runtime/geometry.h"
#include "runtime/input.h"
#include "runtime/kinds.h"
#include "runtime/system.h"
#include "runtime/text_layout.h"
#include "runtime/touch_reader.h"

namespace lirik {

class Entity;
class World;

// What the app's entities share beyond the runtime: the app gives its world one and reads it back
// through its own typed accessor. The runtime never looks inside.
class SharedState {
  public:
    virtual ~SharedState() = default;
};

class Context {
  public:
    Context(World& world, Entity* self) : m_world(world), m_self(self) {}

    SharedState& shared();
    Audio& audio();
    Ads& ads();
    System& system();
    Random& random();

    const Touch& touch() const;
    // This frame's scroll steps, in order (runtime/input.h).
    const std::vector<ScrollStep>& scrolls() const;
    Size display() const;
    // Touch 0 in screen units, through the view as it stands now: handlers that run after the
    // view has moved in this frame see the point under the finger in the moved view.
    Point touch_point() const;
    View& view();
    Size area() const;
    long frame() const;  // the app's frame number, from 1

    // The new entity's creation handler runs before this returns; it takes part in the phases
    // from the next frame on.
    Entity* create(const KindName& kind, double x, double y);
    // Turns the entity into another kind in place: its creation handler runs, its position stays.
    Entity* change_kind(Entity& entity, const KindName& kind);
    void remove(Entity& entity);
    // The first entity of the kind on the current screen, in instance order; null when there
    // is none. Lets a reader look at another entity's position without talking to it.
    const Entity* find_first(std::string_view kind) const;
    // Asks for a screen change at the end of the frame. A name the app does not have is a fault
    // in the app, not a no-op: it throws std::logic_error.
    void goto_screen(std::string_view name);
    void goto_next_screen();
    void end_app();

    void set_interface_size(Size size);
    // A rectangle of the interface layer that raises `key` when touch 0 lifts off it.
    void add_on_screen_key(Rect rect, int key);

    DrawState& draw_state();
    void draw_text(double x, double y, std::string_view text);
    void draw_text_block(const TextBlock& block);
    void draw_image(std::string_view image, int frame, double x, double y);
    double text_width(std::string_view text) const;  // in the current font

  private:
    World& m_world;
    Entity* m_self;
};

}  // namespace lirik
