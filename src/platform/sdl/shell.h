// The app as every SDL display runs it, one frame a call: the desktop's loop and the page's
// animation frames step the same shell, and the tests step it on a surface in memory.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "assembly/assembly.h"
#include "content/pack.h"
#include "core/globals.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/house_ads/ad_card.h"
#include "platform/house_ads/house_ads.h"
#include "platform/mixer/voices.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/system.h"
#include "runtime/input.h"

struct SDL_Window;

namespace lirik::sdl {

inline constexpr std::string_view k_app_name = "Lirik";

// Where a frame's input comes from: a window's events, or a script.
class InputSource {
  public:
    virtual ~InputSource() = default;
    // This frame's input; nothing once the user has closed the app.
    virtual std::optional<InputFrame> next() = 0;
};

// What a shell runs the app on. Every part outlives the shell.
struct ShellParts {
    const content::Pack& pack;
    const fonts::TtfFonts& fonts;
    SdlRenderer& renderer;
    mixer::Voices& audio;  // the voices that go out, held while the card covers the app
    DeviceSystem& system;
    Random& random;
    InputSource& input;
    SDL_Window* window = nullptr;  // its title names the open song; none on a surface
    bool sound = true;             // false: no audio device, and the window says so
    // What the world plays through when not the voices themselves (the page's tracks, which
    // arrive while they play).
    Audio* world_audio = nullptr;
};

class Shell {
  public:
    explicit Shell(const ShellParts& parts, house_ads::HouseAdsOptions ads = {});
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // One frame: its input, then the ad card or the world, then the frame with the ads over it
    // as they stood when it began, presented once. False once the app has ended: closed by the
    // user, or Back on the list.
    bool step();
    // Minimised or hidden, the app stops where it is: no frame runs (the caller stops stepping)
    // and the sound waits with the clock.
    void hold();
    // Back from a hold: the next frame is painted whatever it shows.
    void resume();
    // The caller's schedule has begun a frame (after every frame it begins): the sound follows
    // it. `new_run`: the caller started the schedule anew itself (at launch, after a hold).
    void frame_begun(const FrameSchedule& schedule, bool new_run) {
        m_audio.follow(schedule, new_run);
    }

    assembly::Assembly& assembly() { return m_assembly; }
    const house_ads::HouseAds& ads() const { return m_ads; }
    const SdlRenderer& renderer() const { return m_renderer; }
    SdlRenderer& renderer() { return m_renderer; }

  private:
    void name_window();

    SdlRenderer& m_renderer;
    mixer::Voices& m_audio;
    DeviceSystem& m_system;
    InputSource& m_input;
    SDL_Window* m_window;
    bool m_sound;
    house_ads::HouseAds m_ads;
    house_ads::AdCard m_card{m_ads};
    assembly::Assembly m_assembly;
    std::string m_title{k_app_name};
    int m_title_slot = 0;  // the slot m_title names; 0 for the app's name alone
    std::string m_screen;
    bool m_ended = false;
};

// What the renderer shows over the app's frame: the house banner, the card while it is up, and
// without an audio device (`sound` false) a notice that the app plays silently.
Overlay overlay_of(const house_ads::HouseAds& ads, bool sound = true);
inline constexpr std::string_view k_no_sound_notice = "No sound: no audio device was found";

// The window's title: the app's name, and the open song's title while the player shows it
// ("Lirik — Payung Kuning"); a row without a singer is its title alone.
std::string window_title(std::string_view screen, const core::Globals& globals,
                         const content::Pack& pack);
// The slot whose row the title names: the first listed slot selected while the player shows;
// 0 when the title is the app's name alone.
int title_slot(std::string_view screen, const core::Globals& globals);
std::string window_title(int slot, const content::Pack& pack);

}  // namespace lirik::sdl
