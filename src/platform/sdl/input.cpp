#include "platform/sdl/input.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace lirik::sdl {

std::optional<int> key_code_for(int sdl_keycode) {
    switch (sdl_keycode) {
        case SDLK_SPACE:
        case SDLK_k:
            return k_key_pause;
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return k_key_back;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return k_key_enter;
        default:
            return std::nullopt;
    }
}

std::optional<ScrollStep> scroll_for_key(int sdl_keycode) {
    switch (sdl_keycode) {
        case SDLK_UP:
            return ScrollStep{ScrollBy::rows, -1};
        case SDLK_DOWN:
            return ScrollStep{ScrollBy::rows, 1};
        case SDLK_PAGEUP:
            return ScrollStep{ScrollBy::pages, -1};
        case SDLK_PAGEDOWN:
            return ScrollStep{ScrollBy::pages, 1};
        case SDLK_HOME:
            return ScrollStep{ScrollBy::top, 0};
        case SDLK_END:
            return ScrollStep{ScrollBy::bottom, 0};
        default:
            return std::nullopt;
    }
}

ScrollStep scroll_for_wheel(double y) {
    return {ScrollBy::rows, -y};
}

Viewport fit_layout(Size window, Size layout) {
    if (window.w <= 0 || window.h <= 0 || layout.w <= 0 || layout.h <= 0) return {layout, 1};
    const double scale = std::min(window.w / layout.w, window.h / layout.h);
    return {{layout.w * scale, layout.h * scale}, scale};
}

namespace {

Size layout_of(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    if (w <= 0 || h <= 0) return {850, 500};
    return {static_cast<double>(w), static_cast<double>(h)};
}

Size output_of(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return {static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace

InputFrame InputPump::poll(SDL_Renderer* renderer) {
    const Size layout = layout_of(renderer);
    const Viewport viewport = fit_layout(output_of(renderer), layout);
    SDL_Event event;
    while (SDL_PollEvent(&event))
        feed(event, viewport, layout);
    return take(viewport);
}

// With a logical size set, SDL reports mouse positions in layout units and finger positions as
// fractions of the layout; the world wants pixels of the view.
void InputPump::feed(const SDL_Event& event, const Viewport& viewport, Size layout) {
    switch (event.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_RESTORED)
                m_exposed = true;
            break;
        case SDL_KEYUP:
            if (auto code = key_code_for(event.key.keysym.sym)) m_keys.push_back(*code);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat)
                m_fullscreen_toggle = !m_fullscreen_toggle;
            // Scrolling goes on while a navigation key is held, with the system's repeat.
            if (auto step = scroll_for_key(event.key.keysym.sym)) m_scrolls.push_back(*step);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.which != SDL_TOUCH_MOUSEID && event.wheel.preciseY != 0)
                m_scrolls.push_back(scroll_for_wheel(event.wheel.preciseY));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Touches come as finger events; the mouse copies SDL makes of them are dropped.
            const bool from_touch = event.type == SDL_MOUSEMOTION
                                        ? event.motion.which == SDL_TOUCH_MOUSEID
                                        : event.button.which == SDL_TOUCH_MOUSEID;
            if (from_touch) break;
            if (event.type != SDL_MOUSEMOTION && event.button.button != SDL_BUTTON_LEFT) break;
            const double x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
            const double y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                press(x * viewport.scale, y * viewport.scale);
            else if (event.type == SDL_MOUSEBUTTONUP)
                lift(x * viewport.scale, y * viewport.scale);
            else if (!m_lift_pending)
                move(x * viewport.scale, y * viewport.scale);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const double x = event.tfinger.x * layout.w * viewport.scale;
            const double y = event.tfinger.y * layout.h * viewport.scale;
            if (event.type == SDL_FINGERDOWN)
                press(x, y);
            else if (event.type == SDL_FINGERUP)
                lift(x, y);
            else if (!m_lift_pending)
                move(x, y);
            break;
        }
        default:
            break;
    }
}

void InputPump::press(double x, double y) {
    m_touch.x = x;
    m_touch.y = y;
    m_touch.pressed = true;
    m_touch.held = true;
}

void InputPump::move(double x, double y) {
    m_touch.x = x;
    m_touch.y = y;
}

void InputPump::lift(double x, double y) {
    if (!m_touch.held) return;
    if (m_touch.pressed) {
        m_lift_pending = true;
        m_lift_x = x;
        m_lift_y = y;
        return;
    }
    m_touch.x = x;
    m_touch.y = y;
    m_touch.held = false;
    m_touch.released = true;
}

InputFrame InputPump::take(const Viewport& viewport) {
    InputFrame frame;
    frame.touch = m_touch;
    frame.key_releases = std::move(m_keys);
    frame.scrolls = std::move(m_scrolls);
    frame.display = viewport.pixels;
    m_keys.clear();
    m_scrolls.clear();
    m_touch.pressed = false;
    m_touch.released = false;
    if (std::exchange(m_lift_pending, false)) lift(m_lift_x, m_lift_y);
    return frame;
}

bool InputPump::take_exposed() {
    return std::exchange(m_exposed, false);
}

bool InputPump::take_fullscreen_toggle() {
    return std::exchange(m_fullscreen_toggle, false);
}

}  // namespace lirik::sdl
