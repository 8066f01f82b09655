// A film of the app: the headless app run frame by frame, each frame painted by the real
// renderer and heard through the real mixer on the frame clock. For a song, it opens the row
// from the list as a finger would (drags until the row shows, then taps it) and runs until the
// player is back on the list.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/pack.h"
#include "platform/headless/script.h"
#include "platform/video/video_file.h"
#include "runtime/layout.h"

namespace lirik::headless {
class Simulator;
}
namespace lirik::fonts {
class TtfFonts;
}
namespace lirik::sdl {
class SurfaceTarget;
}

namespace lirik::film {

struct FilmOptions {
    int slot = 0;  // 1..25: open its row from the list; 0: play `script` instead
    std::vector<headless::ScriptEvent> script;
    // Seconds of the song (the player's first frame at 0 s, as its readout counts), or with
    // `from_launch` and for a script seconds of the run (frame 1, the boot screen's, at 0).
    double start = 0;
    std::optional<double> end;  // none: where the run ends
    // A song's film from the app's launch: the boot screen, the list and the hand's moves.
    bool from_launch = false;
    int scale = 1;  // 2 paints at 1700 x 1000
    // The picture's height in pixels, the layout's shape kept (1080 paints at 1836 x 1080);
    // 0: the layout's height times `scale`.
    int height = 0;
    bool paint = true;  // false runs the app and its sound only
};

// The longest film, as the simulator's longest run by default: about nine hours.
inline constexpr long k_frame_limit = 1'000'000;

// With a script and no --end, the film stops this long after the script's last event.
inline constexpr long k_script_tail_frames = k_frames_per_second;

class Film {
  public:
    // Null, with `error`, when the slot is not a listed song, its track is missing, or the
    // renderer cannot start.
    static std::unique_ptr<Film> create(const content::Pack& pack, const FilmOptions& options,
                                        std::string& error);
    ~Film();
    Film(const Film&) = delete;
    Film& operator=(const Film&) = delete;

    // Runs the app to the film's next frame and paints it; false at the film's end, or on a
    // failure (then `error` says what).
    bool next(std::string& error);

    int width() const;
    int height() const;
    int sample_rate() const;
    video::PixelLayout pixel_layout() const;
    // The frame just painted, and what the mixer played during it (mono).
    const std::uint8_t* pixels() const;
    int stride() const;
    const std::vector<float>& sound() const;

    long app_frame() const;                      // the app's own frame number, from 1
    long film_frames() const { return m_done; }  // frames given out so far
    // Frames the whole film will have: exact with --end, an estimate from the song's length
    // until the player opens, then close to exact.
    long expected_frames() const;
    // The frame in which the song started, once the player has opened it (0 before).
    long song_frame() const { return m_song_frame; }
    // Seconds into the song at the film's first frame (negative when the film starts before
    // it), once the song has started: a song time t stands at t - song_offset() in the film.
    double song_offset() const;
    // The film's length in seconds when --end fixes it.
    std::optional<double> fixed_length() const;

    headless::Simulator& simulator() { return *m_sim; }
    // Why the frames painted so far are not what the app shows: an image the renderer had to
    // leave out (replaced since the pack was loaded); empty while they are.
    std::string missing_image() const;

  private:
    enum class Phase { to_list, on_list, dragging, tapping, playing, done };

    Film(const content::Pack& pack, const FilmOptions& options);
    void drive(std::string& error);  // the user's hand on the list, before each frame
    void plan_gesture(std::string& error);
    bool finished_after_step();
    // Whether start and end count the song's seconds, not the run's.
    bool films_song_time() const { return m_options.slot != 0 && !m_options.from_launch; }

    const content::Pack& m_pack;
    FilmOptions m_options;
    std::unique_ptr<headless::Simulator> m_sim;
    std::unique_ptr<fonts::TtfFonts> m_fonts;
    std::unique_ptr<sdl::SurfaceTarget> m_target;

    long m_first = 1;  // app frames of the film, both included
    long m_last = 0;   // 0: until the run ends
    long m_done = 0;
    double m_track_seconds = 0;

    Phase m_phase = Phase::to_list;
    long m_wait_until = 0;  // the gesture's next step waits for this app frame
    int m_drags = 0;
    double m_view_before_drag = 0;
    long m_song_frame = 0;
};

}  // namespace lirik::film
