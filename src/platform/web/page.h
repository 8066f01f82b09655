// The page around the app in a browser: whether it is shown, the browser's Back and the page's
// own, the page's sound output, which browsers start only after a user gesture, and what a
// phone shows outside the page (the song on the lock screen, the screen kept on).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/web/output/fed_voices.h"
#include "platform/web/streaming/streamed_audio.h"
#include "runtime/system.h"

struct EmscriptenVisibilityChangeEvent;

namespace lirik::web {

class Page {
  public:
    // Installs the page's listeners. `on_visibility(hidden)` runs when the page is hidden or
    // shown again (another app or tab in front).
    explicit Page(std::function<void(bool hidden)> on_visibility);
    ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    bool hidden() const;
    // Back presses the browser made (its Back button, a phone's Back gesture) since the last call.
    int take_back_presses();
    // Keeps one history entry while the player is open, so that the browser's Back comes to the
    // app instead of leaving the page.
    void set_player_open(bool open);
    // Suspends or resumes the page's audio output with the frame loop.
    void set_audio_running(bool running);
    // Tells the page the app drew its first frame, the app's frame `frame` (the loading note
    // goes).
    void first_frame_drawn(long frame);
    // Tells the page the app could not start (the reasons are on the console).
    void app_failed();
    // Tells the page the app closed (Back on the list).
    void app_ended();
    // The app's state for the page's own scripts and the browser test, as one JSON object.
    void publish_status(const char* json);
    // A whole number from the page's address (`?seed=1&frames=15`): what a test asks for.
    static std::optional<std::uint64_t> number(const char* name);
    // The page's words about the sound of the song open: on its way, or not fetched (the song
    // plays silently). Shown over the canvas, outside the app's own drawing.
    void set_sound_note(bool waiting, bool failed);
    // The lyric line being sung, for screen readers; empty when none.
    void set_sung_line(const std::string& line);
    // Whether the user has touched the page (or pressed a key): the page may open its audio.
    bool touched() const;
    // The file names of the images the page's script wrote over their stand-ins since the last
    // call (the list's backdrop as its first frame asks for it, the rest after that frame).
    static std::vector<std::string> landed_images();
    // The file names of the images not in yet (the pack holds clear stand-ins of them), and the
    // fetch of one of them at once, ahead of the others.
    static std::vector<std::string> images_to_come();
    static void want_image(const std::string& file);
    // The images whose frames come as files of their own, each frame's (image, file) in the
    // order of the frames; those files come later too.
    static std::vector<std::pair<std::string, std::string>> frames_apart();
    // The sample rate of the page's sound output once it is open, else 0.
    int sound_rate() const;
    // Whether the sound output plays (or there is none yet): a browser takes a moment to start
    // it again after the page was hidden.
    bool sound_running() const;

    // What the player is doing, for the phone: the screen stays on while a song plays, and the
    // lock screen shows its state.
    enum class Playing { none, playing, paused };
    void set_playing(Playing state);
    // The song on the lock screen; an empty title for none.
    void set_song(const std::string& title, const std::string& singer);
    // The lock screen's play and pause since the last call: each toggles as the pause key does.
    int take_pause_presses();
    // Whether the page's main pointer is a finger.
    static bool touch_screen();

  private:
    static int visibility_changed(int event_type, const EmscriptenVisibilityChangeEvent* event,
                                  void* self);

    std::function<void(bool)> m_on_visibility;
    bool m_player_open = false;
    int m_sound_note = 0;
    std::string m_sung_line;
    Playing m_playing = Playing::none;
    std::string m_title;
    std::string m_singer;
};

// The voices' sound to the page's audio worklet.
class PageSink final : public VoiceSink {
  public:
    explicit PageSink(int channels) : m_channels(channels) {}
    std::int64_t begin(int id) override;
    void feed(int id, const float* samples, int frames, bool last) override;
    void stop(int id) override;
    void set_quiet(bool quiet) override;
    std::int64_t heard(int id) const override;
    std::int64_t held() const override;

  private:
    int m_channels;
};

// Runs fn(arg) in a task of its own, once the browser has had its thread back: a long start
// goes in parts, so that the page answers meanwhile.
void next_task(std::function<void()> task);

// The pack as the page's script fetches it after the code and unpacks it into the page's file
// system: whether it is in, and fn run in a task of its own once it is.
bool pack_arrived();
void after_pack(std::function<void()> fn);

// The tracks as the page's script fetches them into the page's file system: asked for when their
// song opens, the rest one at a time in the background.
class PageTracks final : public TrackArrivals {
  public:
    TrackArrival arrival(std::string_view track) const override;
    void want(std::string_view track) override;
    // The sample rate of the first listed track, known before any arrives; 0 when unknown.
    static int first_rate();
};

// Random picks from the device, or with a seed the same picks as the simulator's with that
// seed, so that a page opened with `?seed=1` shows what the desktop's goldens show. Unseeded, the
// first pick is the one the page drew as it loaded: the list's backdrop, which the page fetched
// along with the pack instead of after the list's first frame asked for it.
class PageRandom final : public Random {
  public:
    PageRandom(std::optional<std::uint64_t> seed, std::optional<std::uint32_t> page_pick)
        : m_engine(seed ? *seed : std::random_device{}()),
          m_page_pick(seed ? std::nullopt : page_pick) {}
    int below(int n) override {
        if (n <= 1) return 0;
        if (m_page_pick) {
            const std::uint32_t drawn = *m_page_pick;
            m_page_pick.reset();
            return static_cast<int>(drawn % static_cast<std::uint32_t>(n));
        }
        return static_cast<int>(m_engine() % static_cast<std::uint64_t>(n));
    }
    // The number the page drew for the first pick, if it drew one.
    static std::optional<std::uint32_t> page_pick();

  private:
    std::mt19937_64 m_engine;
    std::optional<std::uint32_t> m_page_pick;
};

}  // namespace lirik::web
