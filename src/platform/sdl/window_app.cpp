#include "platform/sdl/window_app.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>
#include <system_error>
#include <utility>

#include "catalogue/catalogue.h"
#include "content/check.h"
#include "content/load_checked.h"
#include "content/text_source.h"
#include "list/list_drawer.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/track_probe.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/event_watch.h"
#include "platform/sdl/input.h"
#include "platform/sdl/renderer.h"
#include "platform/sdl/startup_errors.h"
#include "platform/sdl/system.h"
#include "runtime/layout.h"
#include "runtime/text_layout.h"

namespace fs = std::filesystem;

namespace lirik::sdl {

namespace {

// SDL's own state, torn down last.
struct SdlSession {
    ~SdlSession() {
        if (TTF_WasInit()) TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ~Window() {
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

// Full screen at the desktop's own resolution, so nothing changes mode; the layout stays
// letterboxed in it as in any window, and touches keep the same mapping.
void toggle_fullscreen(SDL_Window* window) {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// A frame's input from the window's events; the window's own requests (close, full screen,
// paint again) are answered here.
class WindowInput final : public InputSource {
  public:
    WindowInput(const Window& win, SdlRenderer& renderer, bool full_screen_key)
        : m_win(win),
          m_renderer(renderer),
          m_full_screen_key(full_screen_key),
          m_watch(win.window) {}

    std::optional<InputFrame> next() override {
        const long presented = m_renderer.frames_presented();
        const bool read = m_watch.due(presented != m_presented);
        m_presented = presented;
        if (read)
            m_watch.read(m_pump.read(m_win.renderer) > 0);
        else
            m_watch.skipped();
        InputFrame input = m_pump.take(m_win.renderer);
        if (m_pump.quit()) return std::nullopt;
        input.key_releases.insert(input.key_releases.end(), m_released.begin(), m_released.end());
        m_released.clear();
        if (m_pump.take_fullscreen_toggle() && m_full_screen_key) toggle_fullscreen(m_win.window);
        if (m_pump.take_exposed()) m_renderer.invalidate();
        return input;
    }

    // True while the window is minimised or hidden and not closed, as the events read last
    // say; `read_now` reads those waiting first.
    bool held(bool read_now) {
        if (read_now) m_pump.read(m_win.renderer);
        return m_pump.held() && !m_pump.quit();
    }
    void release_key(int code) { m_released.push_back(code); }

  private:
    const Window& m_win;
    SdlRenderer& m_renderer;
    bool m_full_screen_key;
    InputPump m_pump;
    EventWatch m_watch;
    long m_presented = 0;
    std::vector<int> m_released;
};

// Says why there is nowhere to show the app, or nothing when SDL has a real display.
std::optional<std::string> start_display() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return std::string("cannot start the display: ") + SDL_GetError();
    // With no display at all SDL falls back to drivers that show nothing; say so instead of
    // playing to an invisible window.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy")
        return "no display to open a window on (start the app from a desktop session)";
    return std::nullopt;
}

// Frames change rarely and the layout is small, so a desktop paints in software: without a
// GPU a GL context costs far more than it saves. Devices use their GPU.
bool paints_in_software(Painting painting, Os os) {
    return painting == Painting::by_system && os == Os::desktop;
}

// Opens the window at the layout's size; an explanation when it cannot.
std::optional<std::string> open_window(Window& win) {
    // The renderer draws in two dimensions: a GL context without depth or stencil buffers is
    // smaller and quicker to make.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    win.window = SDL_CreateWindow(std::string(k_app_name).c_str(), SDL_WINDOWPOS_CENTERED,
                                  SDL_WINDOWPOS_CENTERED, k_layout_width, k_layout_height,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!win.window) return std::string("cannot open the window: ") + SDL_GetError();
    return std::nullopt;
}

// A renderer for the window at the layout's size; an explanation when there is none.
std::optional<std::string> open_renderer(Window& win, bool software) {
    // The software renderer presents through the window's own surface; left to itself SDL
    // would present that surface through GL, loading a software GL stack for nothing.
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    win.renderer = SDL_CreateRenderer(win.window, -1,
                                      software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED);
    if (!win.renderer) win.renderer = SDL_CreateRenderer(win.window, -1, 0);
    if (!win.renderer) return std::string("cannot draw in the window: ") + SDL_GetError();
    SDL_RenderSetLogicalSize(win.renderer, k_layout_width, k_layout_height);
    return std::nullopt;
}

// Where the pack is, or nothing once the places looked in have been said.
std::optional<fs::path> locate_pack(const std::vector<fs::path>& where, StartupErrors& errors) {
    auto dir = find_pack(where);
    if (!dir) {
        std::string looked;
        for (const fs::path& d : where)
            looked += "\n  " + content::text::shown_path(d);
        errors.say("no content pack found; looked for" + looked +
                   "\nbuild it from the source tree with `cmake --build --preset release`");
    }
    return dir;
}

// The loaded pack checked: what the checker refuses the app refuses too. Nothing once every
// reason it cannot be used has been said.
std::optional<content::Pack> usable_pack(content::LoadResult loaded, const fs::path& dir,
                                         StartupErrors& errors) {
    if (!loaded.pack) errors.write(content::refusal("lirik", dir, loaded.errors));
    return std::move(loaded.pack);
}

std::optional<content::Pack> checked_pack(content::LoadResult loaded, const fs::path& dir,
                                          StartupErrors& errors) {
    return usable_pack(content::checked(std::move(loaded)), dir, errors);
}

}  // namespace

// In the order they are made; torn down the other way, SDL last.
struct WindowApp::Parts {
    SdlSession session;
    Window win;
    DeviceSystem system;
    std::optional<content::Pack> pack;
    std::unique_ptr<fonts::TtfFonts> fonts;
    std::unique_ptr<SdlRenderer> renderer;
    std::unique_ptr<mixer::TrackBank> bank;
    std::unique_ptr<mixer::Voices> audio;
    std::unique_ptr<Audio> world_audio;
    std::unique_ptr<Random> random;
    std::unique_ptr<WindowInput> input;
    std::unique_ptr<Shell> shell;
};

std::optional<fs::path> find_pack(const std::vector<fs::path>& where) {
    // A folder that is there but cannot be read is taken too: the loader then says why, and
    // the app never switches packs behind the user's back.
    for (const fs::path& dir : where) {
        std::error_code ec;
        if (fs::status(dir, ec).type() != fs::file_type::not_found) return dir;
    }
    return std::nullopt;
}

WindowApp::WindowApp(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}
WindowApp::~WindowApp() = default;

std::unique_ptr<WindowApp> WindowApp::open(WindowOptions options, int& status) {
    WindowAppOpening opening(std::move(options));
    while (opening.step()) {
    }
    return opening.take(status);
}

struct WindowAppOpening::State {
    enum Stage { display, window, renderer, find, pack, fonts, rows, sound, shell, done };

    explicit State(WindowOptions o)
        : options(std::move(o)), p(std::make_unique<WindowApp::Parts>()) {}

    // The next part; false once the app is open or cannot be.
    bool step() {
        switch (stage) {
            case display:
                // The window opens first and shows while the pack loads, most of the start. A
                // pack that cannot be used is refused (status 3) all the same, and before the
                // display's own problem when there is no display to open a window on.
                if (auto why = start_display()) {
                    const auto found = locate_pack(options.packs, errors);
                    if (!found ||
                        !checked_pack(
                            content::PackLoading(*found, tracks(), options.images).result(), *found,
                            errors))
                        return stop(3);
                    errors.say(*why);
                    return stop(1);
                }
                return next();
            case window:
                if (auto why = open_window(p->win)) return stop(1, *why, true);
                return next();
            case renderer:
                if (auto why =
                        open_renderer(p->win, paints_in_software(options.painting, p->system.os())))
                    return stop(1, *why, true);
                return next();
            case find:
                if (waiting()) return true;
                dir = locate_pack(options.packs, errors);
                if (!dir) return stop(3, {}, true);
                loading.emplace(*dir, tracks(), options.images);
                return next();
            case pack:
                // Loaded a part at a time, then checked a part at a time.
                if (loading) {
                    if (loading->step()) return true;
                    loaded = loading->result();
                    loading.reset();
                    if (loaded->pack && !options.checked_at_build) {
                        checking.emplace(*loaded->pack);
                        return true;
                    }
                }
                if (checking) {
                    if (checking->step()) return true;
                    loaded->errors = checking->take();
                    checking.reset();
                    if (!loaded->errors.empty()) loaded->pack.reset();
                }
                p->pack = usable_pack(std::move(*loaded), *dir, errors);
                loaded.reset();
                if (!p->pack) return stop(3, {}, true);
                return next();
            case fonts: {
                std::string error;
                p->fonts = fonts::TtfFonts::open(p->pack->fonts, error);
                if (!p->fonts)
                    return stop(1,
                                error +
                                    " (the fonts come from the Debian package "
                                    "fonts-dejavu-core)",
                                true);
                return next();
            }
            case rows:
                if (options.rows_ahead && row <= catalogue::k_last_listed_slot) {
                    DrawState state;
                    list::set_row_state(state);
                    layout_text(list::row_block(*p->pack, row++), state, *p->fonts);
                    return true;
                }
                return next();
            case sound:
                open_sound();
                return next();
            case shell:
                p->random =
                    options.random ? std::move(options.random) : std::make_unique<DeviceRandom>();
                p->input =
                    std::make_unique<WindowInput>(p->win, *p->renderer, options.full_screen_key);
                p->shell = std::make_unique<Shell>(
                    ShellParts{*p->pack, *p->fonts, *p->renderer, *p->audio, p->system, *p->random,
                               *p->input, p->win.window, device, p->world_audio.get()},
                    options.ads);
                status = 0;
                stage = done;
                return false;
            case done:
                return false;
        }
        return false;
    }

    bool waiting() const {
        return stage == find && options.pack_arrived && !options.pack_arrived();
    }

    void open_sound() {
        p->renderer = std::make_unique<SdlRenderer>(p->win.renderer, *p->pack, *p->fonts);
        p->renderer->set_preparation_budget(options.paint_budget_ms);
        // A page's tracks play while they arrive.
        p->bank = std::make_unique<mixer::TrackBank>(p->pack->tracks, options.tracks_to_come
                                                                          ? mixer::Extent::arriving
                                                                          : mixer::Extent::whole);
        mixer::OutputFormat format;
        if (auto first = p->bank->first_format()) format.rate = first->rate;
        if (options.sound) {
            Sound made = options.sound(*p->bank, format);
            p->audio = std::move(made.output);
            p->world_audio = std::move(made.world);
            device = made.heard;
        } else {
            p->audio = std::make_unique<mixer::VirtualMixerAudio>(*p->bank, format, false);
            device = false;
        }
    }

    // What measures the tracks as the pack loads; with its tracks to come, everything but them
    // is read and checked.
    const content::TrackProbe* tracks() const { return options.tracks_to_come ? nullptr : &probe; }
    bool next() {
        stage = static_cast<Stage>(stage + 1);
        return true;
    }
    // Said on stderr, and once there is a display, in a message box too (`box`): someone who
    // started the app from a menu has no terminal to read.
    bool stop(int exit_status, const std::string& why = {}, bool box = false) {
        if (!why.empty()) errors.say(why);
        if (box) errors.show(p && p->win.window ? p->win.window : nullptr);
        status = exit_status;
        stage = done;
        p.reset();
        return false;
    }

    WindowOptions options;
    std::unique_ptr<WindowApp::Parts> p;
    Stage stage = display;
    int status = 1;
    const mixer::VorbisTrackProbe probe;
    std::optional<fs::path> dir;
    std::optional<content::PackLoading> loading;
    std::optional<content::LoadResult> loaded;
    std::optional<content::PackChecking> checking;
    int row = catalogue::k_first_slot;  // the next to measure ahead
    StartupErrors errors;
    // False when there is no audio device, and the window says so.
    bool device = true;
};

WindowAppOpening::WindowAppOpening(WindowOptions options)
    : m_state(std::make_unique<State>(std::move(options))) {}

WindowAppOpening::~WindowAppOpening() = default;

bool WindowAppOpening::step() {
    return m_state->step();
}

bool WindowAppOpening::waiting() const {
    return m_state->waiting();
}

std::unique_ptr<WindowApp> WindowAppOpening::take(int& status) {
    while (step()) {
    }
    status = m_state->status;
    if (!m_state->p) return nullptr;
    return std::unique_ptr<WindowApp>(new WindowApp(std::move(m_state->p)));
}

Shell& WindowApp::shell() {
    return *m_parts->shell;
}

SDL_Window* WindowApp::window() const {
    return m_parts->win.window;
}

const content::Pack& WindowApp::pack() const {
    return *m_parts->pack;
}

bool WindowApp::wait_while_hidden() {
    // The frame's own input read the events: a window that was just hidden said so there.
    if (!m_parts->input->held(false)) return false;
    m_parts->shell->hold();
    do {
        SDL_WaitEventTimeout(nullptr, 200);
    } while (m_parts->input->held(true));
    m_parts->shell->resume();
    return true;
}

void WindowApp::release_key(int code) {
    m_parts->input->release_key(code);
}

}  // namespace lirik::sdl
