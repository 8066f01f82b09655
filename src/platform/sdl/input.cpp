#include "platform/sdl/input.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace lirik::sdl {

std::optional<int> key_code_for(int sdl_keycode) {
    switch (sdl_keycode) {
        case SDLK_SPACE:
        case SDLK_k:
        case SDLK_AUDIOPLAY:  // a keyboard's media Play/Pause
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

// The keypad's keys as their main keys, whatever Num Lock says: the app takes no digits.
std::optional<ScrollStep> scroll_for_key(int sdl_keycode) {
    switch (sdl_keycode) {
        case SDLK_UP:
        case SDLK_KP_8:
            return ScrollStep{ScrollBy::rows, -1};
        case SDLK_DOWN:
        case SDLK_KP_2:
            return ScrollStep{ScrollBy::rows, 1};
        case SDLK_PAGEUP:
        case SDLK_KP_9:
            return ScrollStep{ScrollBy::pages, -1};
        case SDLK_PAGEDOWN:
        case SDLK_KP_3:
            return ScrollStep{ScrollBy::pages, 1};
        case SDLK_HOME:
        case SDLK_KP_7:
            return ScrollStep{ScrollBy::top, 0};
        case SDLK_END:
        case SDLK_KP_1:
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
    const Size pixels{layout.w * scale, layout.h * scale};
    return {pixels, scale, {(window.w - pixels.w) / 2, (window.h - pixels.h) / 2}};
}

namespace {

Size layout_of(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    if (w <= 0 || h <= 0) return k_layout_size;
    return {static_cast<double>(w), static_cast<double>(h)};
}

// SDL gives a finger as a fraction of the layout and holds one that lies over a letterbox bar
// at the layout's edge: with a bar beyond that edge, the finger is off the layout. The far edge
// itself is the layout's last pixel.
double finger_pixels(double fraction, double size, bool bars) {
    if (fraction <= 0) return bars ? -1 : 0;
    if (fraction >= 1) return bars ? size : size - 1;
    return fraction * size;
}

Size output_of(SDL_Renderer* renderer) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    return {static_cast<double>(w), static_cast<double>(h)};
}

}  // namespace

InputFrame InputPump::poll(SDL_Renderer* renderer) {
    read(renderer);
    return take(renderer);
}

InputFrame InputPump::take(SDL_Renderer* renderer) {
    return take(fit_layout(output_of(renderer), layout_of(renderer)));
}

int InputPump::read(SDL_Renderer* renderer) {
    const Size layout = layout_of(renderer);
    const Viewport viewport = fit_layout(output_of(renderer), layout);
    SDL_Event event;
    int n = 0;
    for (; SDL_PollEvent(&event); ++n)
        feed(event, viewport, layout);
    return n;
}

// With a logical size set, SDL reports mouse positions in layout units and finger positions as
// fractions of the layout; the world wants pixels of the view.
void InputPump::feed(const SDL_Event& event, const Viewport& viewport, Size layout) {
    switch (event.type) {
        case SDL_QUIT:
            m_quit = true;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                    m_minimised = true;
                    break;
                case SDL_WINDOWEVENT_HIDDEN:
                    m_hidden = true;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    m_minimised = false;
                    m_exposed = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                    m_hidden = false;
                    m_exposed = true;
                    break;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    m_exposed = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYUP:
            if (auto code = key_code_for(event.key.keysym.sym)) m_keys.push_back(*code);
            break;
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_F11 && !event.key.repeat)
                m_fullscreen_toggle = !m_fullscreen_toggle;
            // Scrolling goes on while a navigation key is held, with the system's repeat.
            if (auto step = scroll_for_key(event.key.keysym.sym)) add_scroll(*step);
            break;
        case SDL_MOUSEWHEEL:
            if (event.wheel.which != SDL_TOUCH_MOUSEID && event.wheel.preciseY != 0)
                add_scroll(scroll_for_wheel(event.wheel.preciseY));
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
            // Over a letterbox bar the mouse lies off the layout: below 0 or beyond its size.
            const double x = event.type == SDL_MOUSEMOTION ? event.motion.x : event.button.x;
            const double y = event.type == SDL_MOUSEMOTION ? event.motion.y : event.button.y;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                m_touch.press(x * viewport.scale, y * viewport.scale);
            else if (event.type == SDL_MOUSEBUTTONUP)
                m_touch.lift(x * viewport.scale, y * viewport.scale);
            else
                m_touch.move(x * viewport.scale, y * viewport.scale);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const double x =
                finger_pixels(event.tfinger.x, layout.w * viewport.scale, viewport.origin.x >= 1);
            const double y =
                finger_pixels(event.tfinger.y, layout.h * viewport.scale, viewport.origin.y >= 1);
            if (event.type == SDL_FINGERDOWN)
                m_touch.press(x, y);
            else if (event.type == SDL_FINGERUP)
                m_touch.lift(x, y);
            else
                m_touch.move(x, y);
            break;
        }
        default:
            break;
    }
}

// A touch down while the list scrolls is a scroll, not a tap.
void InputPump::add_scroll(const ScrollStep& step) {
    m_scrolls.push_back(step);
    m_touch.scroll();
}

InputFrame InputPump::take(const Viewport& viewport) {
    InputFrame frame;
    frame.touch = m_touch.take();
    frame.key_releases = std::move(m_keys);
    frame.scrolls = std::move(m_scrolls);
    frame.display = viewport.pixels;
    m_keys.clear();
    m_scrolls.clear();
    return frame;
}

bool InputPump::take_exposed() {
    return std::exchange(m_exposed, false);
}

bool InputPump::take_fullscreen_toggle() {
    return std::exchange(m_fullscreen_toggle, false);
}

}  // namespace lirik::sdl
