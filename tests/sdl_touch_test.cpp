// The input pump's touch 0: SDL's mouse and finger events, as SDL hands them over with the
// layout's logical size set, turned into one touch frame per app frame.
#include <gtest/gtest.h>

#include <SDL.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/simulator.h"
#include "platform/house_ads/ad_card.h"
#include "platform/house_ads/house_ads.h"
#include "platform/sdl/input.h"
#include "support/packs.h"

namespace lirik {
namespace {

// Builds SDL events by hand, feeds them to the input pump and checks the touch 0 it hands back,
// the list rows that touch highlights or opens, and whether it closes the house card. Each case
// starts a new pump, feeds it a frame's events and then takes one input frame at a time with the
// viewport the events were fed with. What does not fit in one frame stays in the pump for a later
// take, so how events are grouped between takes is part of what is tested. Mouse points go in as
// layout units and fingers as fractions, while touches come out in window pixels.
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
    // A fraction here, not layout units as for the mouse: 0.5 across a window 1700 wide is
    // expected back as x 850.
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event wheel(float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(y);
    e.wheel.preciseY = y;
    return e;
}

// Sets the keycode but no scancode or modifiers, so a case built on this can only exercise
// handling that goes by keycode.
SDL_Event key_down(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    return e;
}

// Turns a touch frame into text so that a whole sequence can be compared at once and a mismatch
// reads plainly. A first frame of a press at pixel 200, 100 has both pressed and held set and
// becomes "press hold 200 100".
std::string describe(const TouchFrame& t) {
    // An idle frame leaves out its point, so a case does not depend on where the pump leaves x and
    // y after a lift.
    if (!t.pressed && !t.held && !t.released) return "-";
    std::ostringstream out;
    if (t.pressed) out << "press ";
    if (t.held) out << "hold ";
    if (t.released) out << "lift ";
    out << t.x << " " << t.y;
    return out.str();
}

// A press and a lift must not share a frame, or a fast tap would never be seen held. The double
// click shows it: four events read at once come out as press, lift, press, lift over four frames,
// and the fifth is idle. A press that has to wait is reported at its latest point: down at 300,
// 250 and moved to 300, 150 by its turn, it comes out at 600, 300.
TEST(SdlTouch, every_touch_is_down_for_a_frame_and_lifts_at_its_own_point_on_the_layout) {
    // The scale is 2, so the mouse point 100, 50 is expected at pixel 200, 100. With no bar, a
    // finger at fraction 1.0 counts as on the layout and is held to pixel 999 of 1000.
    const Size twice{1700, 1000};     // the layout at twice its size, no bars
    // Here a finger at fraction 0.0 may really be on the bar, so it is expected at y -1, just off
    // the layout, rather than on its top row.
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
        // A pump keeps the held button and any waiting press, so sharing one between cases would
        // leak touches from one into the next.
        sdl::InputPump pump;
        const sdl::Viewport viewport = sdl::fit_layout(c.window, k_layout_size);
        std::vector<std::string> touch;
        for (const auto& events : c.frames) {
            for (const SDL_Event& e : events)
                pump.feed(e, viewport, k_layout_size);
            // Taken once per inner list, even an empty one: the empty lists are the frames in
            // which waiting touches come out.
            touch.push_back(describe(pump.take(viewport).touch));
        }
        EXPECT_EQ(touch, c.touch);
    }
}

// The slot of the row shown pressed in the last frame, 0 for none.
int highlighted(const World& world) {
    // A drawing op does not name its slot here, so the pressed row is found from its picture and
    // then matched to the button standing at the same height.
    for (const DrawOp& op : world.last_drawing().ops) {
        const auto* image = std::get_if<ImageOp>(&op.what);
        if (!image || image->image != "sprite0" || op.by != "song_button") continue;
        // The heights are compared exactly, which relies on the picture being drawn at the
        // button's y plus its area's y. The slot is read unchecked, so a song_button must have
        // one.
        for (const auto& e : world.entities())
            if (e->kind() == "song_button" && e->y + e->area.y == image->y) return *e->slot();
    }
    return 0;
}

// The list as the window's events reach it: only a tap opens a row, and a row shows pressed
// only where its tap would open it. Mouse points are layout units, as SDL reports them.
TEST(SdlTouch, the_list_opens_and_highlights_a_row_only_for_a_tap_as_the_window_delivers_it) {
    // One layout unit is one pixel. In the case dragged by 40 units, the press at y 118 lands on
    // what stood at 158 before the drag, which is row 1.
    const Size same{850, 500};
    // The width sets the scale, 1000 / 850 or about 1.18, so the layout is about 588 pixels high
    // and each bar about 56. The mouse at y 510 is 10 units past the layout's bottom edge of 500,
    // on the bar.
    const Size letterbox{1000, 700};  // bars above and below the layout
    // The flick cases guard the press's origin. If a press at y 399 that moved to 243 within one
    // frame were known only by its last point, it would look like a click on row 2, so neither row
    // may light up or open.
    const struct {
        const char* name;
        Size window;
        std::vector<std::vector<SDL_Event>> frames;  // the events read before each frame
        std::vector<int> pressed;                    // the row shown pressed after each frame
        // Empty when the events must not open a song.
        std::optional<int> chosen;
    } cases[] = {
        {"a click on row 2",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 243)}, {mouse(SDL_MOUSEBUTTONUP, 400, 243)}},
         {2, 0},
         2},
        {"a flick from row 4 to row 2 inside one frame",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 399), mouse(SDL_MOUSEMOTION, 400, 243),
           mouse(SDL_MOUSEBUTTONUP, 400, 243)},
          {}},
         {0, 0},
         std::nullopt},
        {"a press and a move in one frame, then a hold and the lift",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 399), mouse(SDL_MOUSEMOTION, 400, 243)},
          {},
          {mouse(SDL_MOUSEBUTTONUP, 400, 243)}},
         {0, 0, 0},
         std::nullopt},
        {"three wheel notches under a held button",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 243)},
          {wheel(-3)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 243)}},
         {2, 0, 0},
         std::nullopt},
        {"Down three times under a held button",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 243)},
          {key_down(SDLK_DOWN), key_down(SDLK_DOWN), key_down(SDLK_DOWN)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 243)}},
         {2, 0, 0},
         std::nullopt},
        {"a finger slid from row 5 at the layout's bottom edge into the bar below",
         letterbox,
         {{finger(SDL_FINGERDOWN, 0.5F, 0.99F)},
          {finger(SDL_FINGERMOTION, 0.5F, 1.0F)},
          {finger(SDL_FINGERUP, 0.5F, 1.0F)}},
         {5, 0, 0},
         std::nullopt},
        {"the mouse slid from row 5 into the bar below",
         letterbox,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 495)},
          {mouse(SDL_MOUSEMOTION, 400, 510)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 510)}},
         {5, 0, 0},
         std::nullopt},
        {"a click on row 1's text with the list dragged 40 units, below the header's opaque part",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 300)},
          {mouse(SDL_MOUSEMOTION, 400, 260)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 260)},
          {mouse(SDL_MOUSEBUTTONDOWN, 400, 118)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 118)}},
         {3, 0, 0, 1, 0},
         1},
        {"a press under the header's opaque part, over row 4",
         same,
         {{mouse(SDL_MOUSEBUTTONDOWN, 400, 450)},
          {mouse(SDL_MOUSEMOTION, 400, 150)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 150)},
          {mouse(SDL_MOUSEBUTTONDOWN, 400, 60)},
          {mouse(SDL_MOUSEBUTTONUP, 400, 60)}},
         {5, 0, 0, 0, 0},
         std::nullopt},
    };
    const content::Pack pack = testing::minimal_pack();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // A new simulator for each case, since scrolling and an opened song would change where the
        // next case's points land.
        auto sim = headless::Simulator::create(pack, {}, error);
        ASSERT_TRUE(sim) << error;
        sim->step();  // on the list
        sdl::InputPump pump;
        const sdl::Viewport viewport = sdl::fit_layout(c.window, {850, 500});
        std::vector<int> pressed;
        std::optional<int> chosen;
        for (const auto& events : c.frames) {
            for (const SDL_Event& e : events)
                pump.feed(e, viewport, {850, 500});
            // Runs the world directly with the pump's input, so the touch, wheel and key events
            // reach the list by the same route.
            sim->world().run_frame(pump.take(viewport));
            // Recorded before the room is checked, so the frame that opens a song has an entry
            // too; it is expected to be 0.
            pressed.push_back(highlighted(sim->world()));
            if (sim->world().last_change() == "room3") {
                // Exactly one slot must be selected before front() is read; an empty list would
                // make that read undefined.
                ASSERT_EQ(sim->globals().selected_slots().size(), 1u);
                chosen = sim->globals().selected_slots().front();
                break;
            }
        }
        // Opening a song ends the loop, so frames that did not run are filled with 0 to keep the
        // lists the same length. A row that opens too early then shows up in the comparisons
        // below.
        if (chosen) pressed.resize(c.pressed.size());
        EXPECT_EQ(pressed, c.pressed);
        EXPECT_EQ(chosen, c.chosen);
    }
}

// The house card reads a click as the list does: one on a letterbox bar is off the layout and
// touches nothing, so it does not count as a tap outside the card's message.
TEST(SdlTouch, the_house_card_closes_on_clicks_on_the_layout_only) {
    // Each bar is about 47 layout units high at this scale, so the mouse points at y -20 and 530
    // lie on the bars, outside the layout's 0 to 500.
    const Size letterbox{1000, 700};
    const struct {
        const char* name;
        std::vector<SDL_Event> click;  // all within one frame's read
        bool closes;
    } cases[] = {
        {"on the close chip",
         {mouse(SDL_MOUSEBUTTONDOWN, 780, 36), mouse(SDL_MOUSEBUTTONUP, 780, 36)},
         true},
        {"outside the message, on the layout",
         {mouse(SDL_MOUSEBUTTONDOWN, 60, 470), mouse(SDL_MOUSEBUTTONUP, 60, 470)},
         true},
        {"on the bar above the layout",
         {mouse(SDL_MOUSEBUTTONDOWN, 425, -20), mouse(SDL_MOUSEBUTTONUP, 425, -20)},
         false},
        {"down outside the message and slid onto the bar below",
         {mouse(SDL_MOUSEBUTTONDOWN, 60, 470), mouse(SDL_MOUSEMOTION, 60, 530),
          mouse(SDL_MOUSEBUTTONUP, 60, 530)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New ads for each case, because a card closed by one click would no longer be up for the
        // next.
        house_ads::HouseAds ads(house_ads::HouseAdsOptions{1, 1, true});
        ads.init("unit");
        ads.load_interstitial();
        // Two frames are ended between loading and showing, and the check that follows confirms
        // the card is really up. Without it, a case that expects closing could pass with no card
        // shown.
        for (int i = 0; i < 2; ++i) {
            ads.take_records();
            ads.end_frame();
        }
        ads.show_interstitial();
        ASSERT_TRUE(ads.covering());
        house_ads::AdCard card(ads);
        sdl::InputPump pump;
        const sdl::Viewport viewport = sdl::fit_layout(letterbox, {850, 500});
        // The whole click is fed before the first take, so the pump has to spread it over frames
        // itself.
        for (const SDL_Event& e : c.click)
            pump.feed(e, viewport, {850, 500});
        // The press and the lift come out in separate frames, so one take would never reach the
        // lift. Two are enough for a click, and the third runs with no touch left.
        for (int frame = 0; frame < 3; ++frame) {
            InputFrame in = pump.take(viewport);
            card.take(in);
        }
        EXPECT_EQ(ads.covering(), !c.closes);
    }
}

}  // namespace
}  // namespace lirik
