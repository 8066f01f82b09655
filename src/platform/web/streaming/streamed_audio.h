// The page's audio while its tracks are still on their way: a song whose track has not arrived
// plays silently with its place kept, as if it sounded, and starts sounding at that place once
// enough of the track is in; a track cut short, or one whose fetch failed, falls silent where
// its bytes end. The world sees the same playing, stopping and start positions as on the
// desktop, so the frame model is the same.
#pragma once

#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mixer/voices.h"
#include "runtime/audio.h"

namespace lirik::web {

// What the page has of one track so far.
struct TrackArrival {
    enum class State { absent, coming, whole, failed };
    State state = State::absent;
    // How far into the track the bytes in its file reach, in seconds.
    double reach_seconds = 0;
    // The whole track's length and sample rate, known before any of it arrives; 0 when unknown.
    double length_seconds = 0;
    int rate = 0;
    // Counts the times more of the track landed in its file.
    long generation = 0;
};

class TrackArrivals {
  public:
    virtual ~TrackArrivals() = default;
    virtual TrackArrival arrival(std::string_view track) const = 0;
    // Asks for the track now, ahead of whatever is fetched in the background; asks again for one
    // whose fetch failed.
    virtual void want(std::string_view track) = 0;
};

class StreamedAudio final : public Audio {
  public:
    // A voice starts only when the bytes reach this far past where its decoder reads (its place,
    // and as far again as the voices read ahead of what is heard), or the track is whole...
    static constexpr double k_lead_seconds = 1.0;
    // ...and a sounding voice whose decoder reads this close to where the bytes end goes on over
    // more of them, or falls silent, before it reads past them.
    static constexpr double k_margin_seconds = 0.5;

    // Until `attach` gives it voices (a page opens its audio output at the user's first touch),
    // every song plays silently.
    explicit StreamedAudio(TrackArrivals& arrivals);
    void attach(mixer::Voices& voices);

    void play(std::string_view track) override;
    void stop(std::string_view track) override;
    void stop_all() override;
    void pause_all() override;
    void resume_all() override;
    bool is_playing(std::string_view track) const override;
    void set_start_position(std::string_view track, double seconds) override;
    double start_position(std::string_view track) const override;
    void end_frame() override;

    // Once per app frame with the output time that went by: moves the silent voices on, starts
    // those whose bytes arrived, and moves a sounding voice that nears the end of its bytes onto
    // the longer file or into silence.
    void advance(double seconds);
    // How late the app frame being run started (FrameDeadlines): the frames make it up later,
    // so a voice started on the clock in it starts that much further in, and is heard where
    // the clock stands once they have. A voice that goes on over a longer file does not move.
    void set_lateness(double seconds) { m_lateness = seconds; }

    // The tracks that play silently for now, and whether any of them failed to arrive.
    std::vector<std::string> silent_tracks() const;
    bool any_failed() const;

  private:
    struct Silent {
        std::string track;
        double seconds = 0;
        long tried = -1;  // the generation whose play opened no voice
    };
    bool playable(const TrackArrival& a, double seconds) const;
    double read_ahead() const { return m_voices ? m_voices->read_ahead_seconds() : 0; }
    // Starts a voice of the track at `seconds`; false when none opened.
    bool start_at(const std::string& track, double seconds, const TrackArrival& a);
    // Whether the track's voice sounds now, kept to follow its file while that grows.
    bool sounds(const std::string& track, const TrackArrival& a);
    void follow_sounding();

    mixer::Voices* m_voices = nullptr;
    std::map<std::string, double, std::less<>> m_start;
    TrackArrivals& m_arrivals;
    std::vector<Silent> m_silent;
    // For each track with sounding voices that is not whole: how far the bytes of its newest
    // voice reach, and the generation they came from.
    struct Sounding {
        double reach = 0;
        long generation = 0;
    };
    std::map<std::string, Sounding, std::less<>> m_sounding;
    // Tracks asked for since the list last opened: a failed one is asked for again on the next
    // visit to its song, not at every replay.
    std::set<std::string, std::less<>> m_asked;
    bool m_paused = false;
    double m_lateness = 0;
};

}  // namespace lirik::web
