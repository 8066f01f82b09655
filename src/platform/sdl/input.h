// Turns the window's events into the world's input: touch 0 from the mouse or a finger, in
// pixels of the letterboxed view, and key releases as the app's key codes.
#pragma once

#include <optional>

#include "runtime/input.h"
#include "runtime/touch_sequence.h"

struct SDL_Renderer;
union SDL_Event;

namespace lirik::sdl {

// The app's key code for a desktop or device key, if it has one.
std::optional<int> key_code_for(int sdl_keycode);
// The list's scroll step for a navigation key (arrows, Page Up/Down, Home, End), if it is one.
std::optional<ScrollStep> scroll_for_key(int sdl_keycode);
// The scroll step of a wheel or touchpad movement, `y` as SDL reports it (positive away from
// the user, fractions from a touchpad), so the system's own scrolling direction holds.
ScrollStep scroll_for_wheel(double y);

// Where the layout shows inside the window: its size in pixels, the scale from layout units, and
// its top-left corner (the width of the letterbox bars beside and above it).
struct Viewport {
    Size pixels = k_layout_size;
    double scale = 1;
    Point origin{0, 0};
};
Viewport fit_layout(Size window_pixels, Size layout);

class InputPump {
  public:
    // Reads every event waiting and returns this frame's input.
    InputFrame poll(SDL_Renderer* renderer);
    // Reads every event waiting and keeps what they say for the next poll(); how many there were.
    int read(SDL_Renderer* renderer);
    // Feeds one event; poll() does this for every event in the queue.
    void feed(const SDL_Event& event, const Viewport& viewport, Size layout);
    InputFrame take(const Viewport& viewport);
    // This frame's input from the events read so far, in the renderer's view.
    InputFrame take(SDL_Renderer* renderer);

    bool quit() const { return m_quit; }
    // The window is minimised or hidden: the app holds its frames and its sound until it is
    // back, so the clock and the song stay together.
    bool held() const { return m_minimised || m_hidden; }
    // The window needs painting again (shown, exposed, resized).
    bool take_exposed();
    // F11 was pressed: full screen on or off. A held key's repeats do not count.
    bool take_fullscreen_toggle();

  private:
    void add_scroll(const ScrollStep& step);

    // Touch 0 in pixels of the layout, from its corner; points over the bars lie outside it.
    TouchSequence m_touch;
    std::vector<int> m_keys;
    std::vector<ScrollStep> m_scrolls;
    bool m_quit = false;
    bool m_minimised = false;
    bool m_hidden = false;
    bool m_exposed = false;
    bool m_fullscreen_toggle = false;
};

}  // namespace lirik::sdl
