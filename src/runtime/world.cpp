#include "runtime/world.h"

#include <algorithm>
#include <stdexcept>

namespace lirik {

void Entity::on_draw(Context& ctx) {
    if (!image.sprite.empty()) ctx.draw_image(image.sprite, image.frame, x, y);
}

void Entity::set_timer(int timer, int frames) {
    m_timers.at(static_cast<std::size_t>(timer)) = frames > 0 ? frames : -1;
}

World::World(Services services, const KindRegistry& kinds, std::vector<ScreenDef> screens,
             SharedState& shared)
    : m_services(services), m_kinds(kinds), m_screens(std::move(screens)), m_shared(shared) {
    for (const ScreenDef& screen : m_screens)
        for (const Placement& placement : screen.placed)
            if (!m_kinds.knows(placement.kind))
                throw std::invalid_argument("screen '" + screen.name + "' places unknown kind '" +
                                            placement.kind.to_string() + "'");
}

World::~World() = default;

void World::start() {
    start_screen(0);
}

// One frame, phase by phase. Nothing else decides the order in which handlers run.
void World::run_frame(const InputFrame& input) {
    if (m_ended) return;
    begin_frame(input);
    run_timers();
    run_key_releases();
    run_touch_releases();
    run_ad_events();
    run_steps();
    run_movement();
    run_draws();
    finish_frame();
}

void World::begin_frame(const InputFrame& input) {
    ++m_frame;
    ++m_screen_frame;
    m_last_frame_screen = screen_name();
    m_last_frame_screen_frame = m_screen_frame;
    m_last_change.reset();
    m_input = input;
    m_display = input.display;

    const Touch& t = m_touch.read(input.touch, m_display, {m_view.w, m_view.h});

    // On-screen keys go down while touch 0 holds them and raise their code when it lets go. A
    // touch that goes down and lifts within one frame has still pressed the key; one that
    // leaves the display lets the key go without raising it.
    m_key_releases = input.key_releases;
    const Point in_interface = display_to_layer({t.raw_x, t.raw_y}, m_display, m_interface);
    for (OnScreenKey& key : m_keys) {
        const bool inside = key.rect.contains(in_interface.x, in_interface.y);
        const bool was_down = key.down || (t.pressed && inside);
        key.down = t.held && inside && !t.left_display;
        if (was_down && !key.down && !t.left_display) m_key_releases.push_back(key.key);
    }
}

bool World::takes_part(const Entity& e) const {
    return !e.m_removed && e.m_active_from_frame <= m_frame;
}

// A single pass: entities in instance order, each one's timers in ascending number, so a timer
// that a lower timer's handler sets to 1 fires later in this same pass.
void World::run_timers() {
    for (std::size_t i = 0; i < m_entities.size(); ++i) {
        for (int t = 0; t < k_timer_count; ++t) {
            Entity& e = *m_entities[i];
            if (!takes_part(e)) break;
            int& left = e.m_timers[static_cast<std::size_t>(t)];
            if (left <= 0) continue;
            if (--left > 0) continue;
            left = -1;
            Context ctx(*this, &e);
            e.on_timer(ctx, t);
        }
    }
}

void World::run_key_releases() {
    for (int key : m_key_releases) {
        for (std::size_t i = 0; i < m_entities.size(); ++i) {
            Entity& e = *m_entities[i];
            if (!takes_part(e)) continue;
            Context ctx(*this, &e);
            e.on_key_release(ctx, key);
        }
    }
}

void World::run_touch_releases() {
    if (!m_touch.touch().released) return;
    const Point p = touch_point();
    for (std::size_t i = 0; i < m_entities.size(); ++i) {
        Entity& e = *m_entities[i];
        if (!takes_part(e) || e.area.empty()) continue;
        const Rect area{e.x + e.area.x, e.y + e.area.y, e.area.w, e.area.h};
        if (!area.contains(p.x, p.y)) continue;
        Context ctx(*this, &e);
        e.on_touch_release(ctx);
    }
}

void World::run_ad_events() {
    for (const AdRecord& record : m_services.ads.take_records()) {
        for (std::size_t i = 0; i < m_entities.size(); ++i) {
            Entity& e = *m_entities[i];
            if (!takes_part(e)) continue;
            Context ctx(*this, &e);
            e.on_ad_event(ctx, record);
        }
    }
}

void World::run_steps() {
    for (std::size_t i = 0; i < m_entities.size(); ++i) {
        Entity& e = *m_entities[i];
        if (!takes_part(e)) continue;
        Context ctx(*this, &e);
        e.on_step(ctx);
    }
}

void World::run_movement() {
    for (auto& e : m_entities)
        if (takes_part(*e)) e->x += e->hspeed;
}

void World::run_draws() {
    std::vector<Entity*> order;
    order.reserve(m_entities.size());
    for (auto& e : m_entities)
        if (takes_part(*e)) order.push_back(e.get());
    std::stable_sort(order.begin(), order.end(),
                     [](const Entity* a, const Entity* b) { return a->depth > b->depth; });

    m_drawing.ops.clear();
    m_drawing.clear_colour = m_screens[m_screen].clear_colour;
    m_drawing_phase = true;
    for (Entity* e : order) {
        if (!takes_part(*e)) continue;
        Context ctx(*this, e);
        e->on_draw(ctx);
    }
    m_drawing_phase = false;
    m_drawing.view = m_view;
    m_services.renderer.render(m_drawing);
}

// Audio advances with the frame it belongs to; a screen that starts now starts its tracks for
// the next frame. Ad requests made by a starting screen count as made in the frame that ended.
void World::finish_frame() {
    m_services.audio.end_frame();
    std::erase_if(m_entities, [](const auto& e) { return e->m_removed; });
    m_replaced.clear();
    if (m_end_requested) {
        m_ended = true;
    } else if (m_pending_screen) {
        const std::size_t next = *m_pending_screen;
        m_pending_screen.reset();
        m_last_change = m_screens[next].name;
        start_screen(next);
    }
    m_services.ads.end_frame();
}

// Placed entities first, each with its creation handler then its creation code; then the
// screen's set-up code. Nothing of the previous screen survives but the shared state and audio.
void World::start_screen(std::size_t index) {
    m_entities.clear();
    m_keys.clear();
    m_screen = index;
    m_screen_frame = 0;
    const ScreenDef& def = m_screens[index];
    m_view = def.view;
    m_area = def.area;
    for (const Placement& placement : def.placed) {
        Entity* e = create(placement.kind, placement.x, placement.y);
        if (e && placement.creation_code) {
            Context ctx(*this, e);
            placement.creation_code(ctx, *e);
        }
    }
    if (def.setup) {
        Context ctx(*this, nullptr);
        def.setup(ctx);
    }
}

std::unique_ptr<Entity> World::make(const KindName& kind) const {
    std::unique_ptr<Entity> made = m_kinds.make(kind);
    if (!made) throw std::logic_error("no entity kind '" + kind.to_string() + "'");
    return made;
}

Point World::touch_point() const {
    const Touch& t = m_touch.touch();
    return display_to_screen({t.raw_x, t.raw_y}, m_display, m_view);
}

Entity* World::create(const KindName& kind, double x, double y) {
    std::unique_ptr<Entity> made = make(kind);
    Entity* e = made.get();
    e->m_kind = kind.name;
    e->m_slot = kind.slot;
    e->m_instance_id = m_next_instance_id++;
    e->m_active_from_frame = m_frame + 1;
    e->x = x;
    e->y = y;
    m_entities.push_back(std::move(made));
    Context ctx(*this, e);
    e->on_create(ctx);
    return e;
}

Entity* World::change_kind(Entity& entity, const KindName& kind) {
    auto it = std::find_if(m_entities.begin(), m_entities.end(),
                           [&](const auto& e) { return e.get() == &entity; });
    if (it == m_entities.end()) return nullptr;
    std::unique_ptr<Entity> made = make(kind);
    Entity* e = made.get();
    e->m_kind = kind.name;
    e->m_slot = kind.slot;
    e->m_instance_id = entity.m_instance_id;
    e->m_active_from_frame = entity.m_active_from_frame;
    e->x = entity.x;
    e->y = entity.y;
    m_replaced.push_back(std::move(*it));
    *it = std::move(made);
    Context ctx(*this, e);
    e->on_create(ctx);
    return e;
}

Entity* World::spawn(const KindName& kind) {
    return m_kinds.knows(kind) ? create(kind, 0, 0) : nullptr;
}

void World::remove(Entity& entity) {
    entity.m_removed = true;
}

const Entity* World::find_first(std::string_view kind) const {
    for (const auto& e : m_entities)
        if (!e->m_removed && e->m_kind == kind) return e.get();
    return nullptr;
}

bool World::enter_screen(std::string_view name) {
    const auto index = screen_index(name);
    if (!index) return false;
    // Entering a screen directly replaces any change that was still to come.
    m_pending_screen.reset();
    start_screen(*index);
    return true;
}

const std::string& World::screen_name() const {
    return m_screens[m_screen].name;
}

std::optional<std::size_t> World::screen_index(std::string_view name) const {
    for (std::size_t i = 0; i < m_screens.size(); ++i)
        if (m_screens[i].name == name) return i;
    return std::nullopt;
}

void World::push_text(const Entity* by, std::vector<TextOp> ops) {
    if (!m_drawing_phase) return;
    for (TextOp& op : ops)
        m_drawing.ops.push_back(DrawOp{std::move(op), by ? by->kind() : std::string()});
}

}  // namespace lirik
