// The app on a window of its own (a desktop's window, a device's screen, a page's canvas):
// SDL, the window, the pack, the fonts, the sound and the shell that runs them, opened in one
// order for every display. What a display does between frames stays with it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "content/pack.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/sdl/shell.h"
#include "runtime/audio.h"
#include "runtime/system.h"

struct SDL_Window;

namespace lirik::sdl {

// The first of the folders that is there at all, readable or not.
std::optional<std::filesystem::path> find_pack(const std::vector<std::filesystem::path>& where);

enum class Painting {
    by_system,  // in software on a desktop, on the GPU on a device
    gpu,
};

// The sound of a display that does not play straight to the device's own output.
struct Sound {
    std::unique_ptr<mixer::Voices> output;
    // What the world plays through; the output itself when null.
    std::unique_ptr<Audio> world;
    // False when the output plays nowhere (no audio device), and the window says so.
    bool heard = true;
};
using OpenSound = std::function<Sound(mixer::TrackBank& bank, mixer::OutputFormat format)>;

struct WindowOptions {
    // Where the pack may be, in order: the first folder there is the one used.
    std::vector<std::filesystem::path> packs;
    // Whether the pack is there yet, for one that is on its way while the display, the window
    // and the renderer open (a page's): the opening waits for it before reading it. None: it is.
    std::function<bool()> pack_arrived;
    Painting painting = Painting::by_system;
    // F11 switches full screen on and off.
    bool full_screen_key = true;
    // The picks of random choices; the device's when none.
    std::unique_ptr<Random> random;
    // The tracks arrive while the app runs, each into the pack's folder as its song opens (a
    // page fetches them): the pack is read and checked without them.
    bool tracks_to_come = false;
    // What the app plays through: the desktop passes the device's output (run_app), so that a
    // display with an output of its own (a page) links no device code. With none, the mixer
    // runs on the frame clock, heard nowhere.
    OpenSound sound;
    // The house ads, and the card as this display shows it.
    house_ads::HouseAdsOptions ads;
    // How long a paint may spend decoding images and rasterising lines (SdlRenderer's
    // preparation budget); 0: no limit.
    double paint_budget_ms = 0;
    // How the pack's images are taken as it loads (content::ImageCheck).
    content::ImageCheck images = content::ImageCheck::decoded;
    // The pack passed the checker as it was built, and arrives whole or not at all (a page's,
    // which checks its hash): it is loaded but not checked again.
    bool checked_at_build = false;
    // The list's rows are measured in the opening's parts, a row a part, so that the first list
    // frame, which would measure them all at once, finds them measured (a page's start).
    bool rows_ahead = false;
};

class WindowApp {
  public:
    // Null once every reason it cannot start has been said on stderr (and, with a display to
    // show one on, in a message box the user closes), with `status` the process's exit status:
    // 3 for a pack that cannot be used, 1 for anything else.
    static std::unique_ptr<WindowApp> open(WindowOptions options, int& status);
    ~WindowApp();
    WindowApp(const WindowApp&) = delete;
    WindowApp& operator=(const WindowApp&) = delete;

    Shell& shell();
    SDL_Window* window() const;
    const content::Pack& pack() const;

    // Reads the window's events; while it is minimised or hidden, holds the app and waits.
    // True when it held: the caller's frames then start a new schedule.
    bool wait_while_hidden();
    // A key released outside the window (the browser's Back), in the next frame's input.
    void release_key(int code);

  private:
    friend class WindowAppOpening;
    struct Parts;
    explicit WindowApp(std::unique_ptr<Parts> parts);

    std::unique_ptr<Parts> m_parts;
};

// WindowApp::open a part at a time, for a display that gives its thread back between the parts
// (a page must not hold the browser for long): the display, the window, its renderer, the pack
// a part at a time, the fonts, the sound, the shell.
class WindowAppOpening {
  public:
    explicit WindowAppOpening(WindowOptions options);
    ~WindowAppOpening();
    WindowAppOpening(const WindowAppOpening&) = delete;
    WindowAppOpening& operator=(const WindowAppOpening&) = delete;

    // Opens the next part; false once the app is open or cannot be.
    bool step();
    // Whether the next part waits for the pack to arrive: stepping again does nothing until it
    // has.
    bool waiting() const;
    // Opens what is left, and gives the app as WindowApp::open does; never while waiting.
    std::unique_ptr<WindowApp> take(int& status);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace lirik::sdl
