// Context: a thin window onto the world for one handler call.
#include "runtime/context.h"

#include <stdexcept>
#include <string>

#include "runtime/world.h"

namespace lirik {

SharedState& Context::shared() {
    return m_world.m_shared;
}
Audio& Context::audio() {
    return m_world.m_services.audio;
}
Ads& Context::ads() {
    return m_world.m_services.ads;
}
System& Context::system() {
    return m_world.m_services.system;
}
Random& Context::random() {
    return m_world.m_services.random;
}
const Touch& Context::touch() const {
    return m_world.m_touch.touch();
}
const std::vector<ScrollStep>& Context::scrolls() const {
    return m_world.m_input.scrolls;
}
Size Context::display() const {
    return m_world.m_display;
}
Point Context::touch_point() const {
    return m_world.touch_point();
}
View& Context::view() {
    return m_world.m_view;
}
Size Context::area() const {
    return m_world.m_area;
}
long Context::frame() const {
    return m_world.m_frame;
}

Entity* Context::create(const KindName& kind, double x, double y) {
    return m_world.create(kind, x, y);
}

Entity* Context::change_kind(Entity& entity, const KindName& kind) {
    return m_world.change_kind(entity, kind);
}

// Only passes the request on; the caller's reference stays in use by the world, so what happens to
// the entity is decided there.
void Context::remove(Entity& entity) {
    m_world.remove(entity);
}

const Entity* Context::find_first(std::string_view kind) const {
    return m_world.find_first(kind);
}

// Records the target's index without switching screens, so the calling handler carries on in the
// current one. A later request overwrites an earlier one, and an unknown name throws before the
// pending screen is touched.
void Context::goto_screen(std::string_view name) {
    const auto index = m_world.screen_index(name);
    if (!index) throw std::logic_error("no screen '" + std::string(name) + "'");
    m_world.m_pending_screen = *index;
}

// Counts from the current screen, not from a pending one, so two calls in a frame still advance by
// one. With three screens and m_screen at 2, 3 < 3 fails and an earlier request stays as it was.
void Context::goto_next_screen() {
    if (m_world.m_screen + 1 < m_world.m_screens.size())
        m_world.m_pending_screen = m_world.m_screen + 1;
}

void Context::end_app() {
    m_world.m_services.system.end_app();
    m_world.m_end_requested = true;
}

void Context::set_interface_size(Size size) {
    m_world.m_interface = size;
}

// Appends without looking for duplicates: adding the same rectangle twice leaves two entries.
void Context::add_on_screen_key(Rect rect, int key) {
    m_world.m_keys.push_back(OnScreenKey{rect, key, false});
}

DrawState& Context::draw_state() {
    return m_world.m_draw_state;
}

// Uses the block's defaults: no wrapping, the font's own line height, and breaks at CR or LF
// rather than '#'.
void Context::draw_text(double x, double y, std::string_view text) {
    draw_text_block(TextBlock{text, x, y});
}

void Context::draw_text_block(const TextBlock& block) {
    // Outside the drawing phase the call is dropped before any layout, so it costs no measuring
    // and leaves the layout cache alone.
    if (!m_world.m_drawing_phase) return;
    m_world.push_text(m_self, m_world.m_text_layouts.layout(block, m_world.m_draw_state,
                                                            m_world.m_services.fonts));
}

void Context::draw_image(std::string_view image, int frame, double x, double y) {
    if (!m_world.m_drawing_phase) return;
    // The name is copied because the op outlives the caller's view. Without an entity behind this
    // context, the op is marked with an empty kind.
    m_world.m_drawing.ops.push_back(
        DrawOp{ImageOp{std::string(image), frame, x, y}, m_self ? m_self->kind() : std::string()});
}

// Measures the text as one run: no breaking or wrapping is applied first.
double Context::text_width(std::string_view text) const {
    return m_world.m_services.fonts.text_width(m_world.m_draw_state.font, text);
}

}  // namespace lirik
