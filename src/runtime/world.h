// The frame loop: runs the current screen's entities through the phases of a frame, starts
// screens and carries out screen changes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/context.h"
#include "runtime/drawing.h"
#include "runtime/entity.h"
#include "runtime/input.h"
#include "runtime/kinds.h"
#include "runtime/screen.h"
#include "runtime/text_layout.h"
#include "runtime/touch_reader.h"

namespace lirik {

// The platform as the runtime uses it. Every reference outlives the world.
struct Services {
    Audio& audio;
    Ads& ads;
    System& system;
    Random& random;
    const FontMetrics& fonts;
    Renderer& renderer;
};

struct OnScreenKey {
    Rect rect;  // interface-layer units
    int key = 0;
    bool down = false;
};

class World {
  public:
    // Every kind that a screen places must be known to `kinds` (std::invalid_argument otherwise).
    World(Services services, const KindRegistry& kinds, std::vector<ScreenDef> screens,
          SharedState& shared);
    ~World();

    // Starts the first screen; the first frame follows.
    void start();
    void run_frame(const InputFrame& input);
    bool ended() const { return m_ended; }

    // Creates an entity on the current screen between frames (a debugging aid of the simulator);
    // null for a kind the registry does not know.
    Entity* spawn(const KindName& kind);
    // Starts a screen at once, between frames (tests that enter a screen directly); false for a
    // name the app does not have.
    bool enter_screen(std::string_view name);
    bool has_screen(std::string_view name) const { return screen_index(name).has_value(); }

    long frame() const { return m_frame; }
    long screen_frame() const { return m_screen_frame; }
    const std::string& screen_name() const;
    // The screen on which the last frame's phases ran, and where that frame ended up.
    const std::string& last_frame_screen() const { return m_last_frame_screen; }
    long last_frame_screen_frame() const { return m_last_frame_screen_frame; }
    const std::optional<std::string>& last_change() const { return m_last_change; }
    const View& view() const { return m_view; }
    Size area() const { return m_area; }
    Size interface_size() const { return m_interface; }
    const DrawState& draw_state() const { return m_draw_state; }
    const std::vector<OnScreenKey>& on_screen_keys() const { return m_keys; }
    const std::vector<std::unique_ptr<Entity>>& entities() const { return m_entities; }
    const FrameDrawing& last_drawing() const { return m_drawing; }
    const KindRegistry& kinds() const { return m_kinds; }

  private:
    friend class Context;

    void begin_frame(const InputFrame& input);
    void run_timers();
    void run_key_releases();
    void run_touch_releases();
    void run_ad_events();
    void run_steps();
    void run_movement();
    void run_draws();
    void finish_frame();

    void start_screen(std::size_t index);
    bool takes_part(const Entity& e) const;
    std::unique_ptr<Entity> make(const KindName& kind) const;
    Point touch_point() const;
    Entity* create(const KindName& kind, double x, double y);
    Entity* change_kind(Entity& entity, const KindName& kind);
    void remove(Entity& entity);
    const Entity* find_first(std::string_view kind) const;
    void push_text(const Entity* by, std::vector<TextOp> ops);
    std::optional<std::size_t> screen_index(std::string_view name) const;

    Services m_services;
    const KindRegistry& m_kinds;
    std::vector<ScreenDef> m_screens;
    SharedState& m_shared;

    std::vector<std::unique_ptr<Entity>> m_entities;
    std::vector<std::unique_ptr<Entity>> m_replaced;  // kept alive until the frame ends
    int m_next_instance_id = 100000;

    std::size_t m_screen = 0;
    std::optional<std::size_t> m_pending_screen;
    bool m_end_requested = false;
    bool m_ended = false;
    long m_frame = 0;
    long m_screen_frame = 0;
    std::string m_last_frame_screen;
    long m_last_frame_screen_frame = 0;
    std::optional<std::string> m_last_change;

    View m_view;
    Size m_area;
    Size m_interface = k_layout_size;
    Size m_display = k_layout_size;
    std::vector<OnScreenKey> m_keys;

    InputFrame m_input;
    TouchReader m_touch;
    std::vector<int> m_key_releases;

    DrawState m_draw_state;
    TextLayoutCache m_text_layouts;
    FrameDrawing m_drawing;
    bool m_drawing_phase = false;
};

}  // namespace lirik
