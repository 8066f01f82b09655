// The input pump's touch 0: SDL's mouse and finger events, as SDL hands them over with the
// layout's logical size set, turned into one touch frame per app frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/sdl/input.h"

namespace lirik {
namespace {

SDL_Event mouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}

// SDL gives a finger as a fraction of the layout, held at 0 or 1 when it lies beyond an edge.
SDL_Event finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

std::string describe(const TouchFrame& t) {
    if (!t.pressed && !t.held && !t.released) return "-";
    std::ostringstream out;
    if (t.pressed) out << "press ";
    if (t.held) out << "hold ";
    if (t.released) out << "lift ";
    out << t.x << " " << t.y;
    return out.str();
}

TEST(SdlTouch, every_touch_is_down_for_a_frame_and_lifts_at_its_own_point_on_the_layout) {
    const Size twice{1700, 1000};     // the layout at twice its size, no bars
    const Size letterbox{1000, 700};  // bars above and below the layout
    const struct {
        const char* name;
        Size window;
        std::vector<std::vector<SDL_Event>> frames;  // the events read before each frame
        std::vector<std::string> touch;              // touch 0 in each frame
    } cases[] = {
        {"a drag's lift and a new press in one frame are two touches a frame apart",
         twice,
         {{mouse(SDL_MOUSEBUTTONDOWN, 100, 50)},
          {mouse(SDL_MOUSEMOTION, 100, 150)},
          {mouse(SDL_MOUSEBUTTONUP, 100, 150), mouse(SDL_MOUSEBUTTONDOWN, 300, 250)},
          {},
          {mouse(SDL_MOUSEBUTTONUP, 300, 250)}},
         {"press hold 200 100", "hold 200 300", "lift 200 300", "press hold 600 500",
          "lift 600 500"}},
        {"a double click within one frame is two taps, each down for a frame",
         twice,
         {{mouse(SDL_MOUSEBUTTONDOWN, 100, 50), mouse(SDL_MOUSEBUTTONUP, 100, 50),
           mouse(SDL_MOUSEBUTTONDOWN, 200, 50), mouse(SDL_MOUSEBUTTONUP, 200, 50)},
          {},
          {},
          {},
          {}},
         {"press hold 200 100", "lift 200 100", "press hold 400 100", "lift 400 100", "-"}},
        {"a new press waits with the moves that follow it",
         twice,
         {{mouse(SDL_MOUSEBUTTONDOWN, 100, 50)},
          {mouse(SDL_MOUSEBUTTONUP, 100, 60), mouse(SDL_MOUSEBUTTONDOWN, 300, 250),
           mouse(SDL_MOUSEMOTION, 300, 200)},
          {mouse(SDL_MOUSEMOTION, 300, 150)}},
         {"press hold 200 100", "lift 200 120", "press hold 600 300"}},
        {"a finger lifted and put down again in one frame",
         twice,
         {{finger(SDL_FINGERDOWN, 0.5F, 0.5F)},
          {finger(SDL_FINGERUP, 0.5F, 0.5F), finger(SDL_FINGERDOWN, 0.25F, 0.5F)},
          {}},
         {"press hold 850 500", "lift 850 500", "press hold 425 500"}},
        {"the mouse moving on after its button came up leaves the lift where it was",
         twice,
         {{mouse(SDL_MOUSEBUTTONDOWN, 100, 50)},
          {mouse(SDL_MOUSEBUTTONUP, 100, 50), mouse(SDL_MOUSEMOTION, 300, 300)}},
         {"press hold 200 100", "lift 200 100"}},
        {"a finger in the bar above the layout is off it",
         letterbox,
         {{finger(SDL_FINGERDOWN, 0.5F, 0.0F)}},
         {"press hold 500 -1"}},
        {"a finger on the bottom edge of a layout with no bar is on its last pixel",
         twice,
         {{finger(SDL_FINGERDOWN, 0.5F, 1.0F)}},
         {"press hold 850 999"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sdl::InputPump pump;
        const sdl::Viewport viewport = sdl::fit_layout(c.window, k_layout_size);
        std::vector<std::string> touch;
        for (const auto& events : c.frames) {
            for (const SDL_Event& e : events)
                pump.feed(e, viewport, k_layout_size);
            touch.push_back(describe(pump.take(viewport).touch));
        }
        EXPECT_EQ(touch, c.touch);
    }
}

}  // namespace
}  // namespace lirik
