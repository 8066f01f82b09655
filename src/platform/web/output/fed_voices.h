// The page's sound, fed ahead to an output that plays on while the page's own thread is busy
// (a phone's garbage collection, a long frame): each voice is decoded ahead of what is heard by
// a mixer of its own, and the output (the page's audio worklet) sums the voices, fades a
// stopped one out where it is heard, and holds them all through a pause. What the world sees,
// playing, stopping and where a voice stands, follows what is heard, not what was decoded, so
// a stop or a pause is heard at once however far ahead the voices were fed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mixer/mixer.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/mixer/voices.h"

namespace lirik::web {

// Where the voices' sound goes. Calls reach it in order.
class VoiceSink {
  public:
    virtual ~VoiceSink() = default;
    // Voice `id` is to sound from now on: what of it reaches the output later than now is
    // skipped there, so the voice is heard where its start put it however long it took to come.
    // The output's frame at which its first frame is heard; -1 when the output keeps no time
    // (it is not running).
    virtual std::int64_t begin(int /*id*/) { return -1; }
    // More of voice `id`: `frames` frames, interleaved in the output's format; `last` when its
    // track ends with them. A voice starts sounding with its first frames.
    virtual void feed(int id, const float* samples, int frames, bool last) = 0;
    // The voice fades out where it is heard and goes.
    virtual void stop(int id) = 0;
    // Quiet: every voice fades out and holds where it stood when the quiet began, and goes on
    // from there when it ends.
    virtual void set_quiet(bool quiet) = 0;
    // How many of the voice's frames have been heard, the output's own delay taken off: all
    // that were fed once it has gone.
    virtual std::int64_t heard(int id) const = 0;
    // The output's own delay in its frames: what it has taken is heard this much later.
    virtual std::int64_t held() const { return 0; }
};

class FedVoices final : public mixer::Voices {
  public:
    // Past what is heard, each voice is fed this far ahead: the output plays on through a
    // block of the page's thread this long. A main thread busy for 200 ms is heard as nothing.
    static constexpr double k_lead_seconds = 0.5;
    // The most fed at once.
    static constexpr int k_block_frames = 1024;

    FedVoices(mixer::TrackBank& bank, mixer::OutputFormat format, VoiceSink& sink,
              double lead_seconds = k_lead_seconds);
    ~FedVoices() override;

    void play(std::string_view track) override;
    void stop(std::string_view track) override;
    void stop_all() override;
    void pause_all() override;
    void resume_all() override;
    bool is_playing(std::string_view track) const override;
    void set_start_position(std::string_view track, double seconds) override;
    double start_position(std::string_view track) const override;
    // Lets ended voices go and feeds the rest.
    void end_frame() override;

    std::vector<double> positions(std::string_view track) const override;
    double read_ahead_seconds() const override;
    void hold(bool on) override;
    // Where the newest voice stands on the output's timeline as the new one begins, so that the
    // two meet on the same sample whatever the page's estimate of what is heard; from `seconds`
    // when the newest voice is off that timeline (begun before the output ran, or held quiet
    // since, which moves it by the quiet's length).
    void play_on(std::string_view track, double seconds) override;

    // Feeds every voice up to the lead past what is heard. The page calls it on every animation
    // frame besides the app's own, so the output never runs short between them.
    void feed();

    const mixer::OutputFormat& format() const { return m_format; }

  private:
    struct Voice {
        int id = 0;
        std::string track;
        double start = 0;         // in frames of the track
        double step = 1;          // frames of the track per frame of output
        std::int64_t due = -1;    // the output's frame its start is heard at; -1: off its timeline
        std::int64_t length = 0;  // frames of output from the start to the track's end
        std::int64_t fed = 0;
        std::unique_ptr<mixer::Mixer> mixer;
    };
    // Where a new voice goes on from: a voice on the output's timeline.
    struct Anchor {
        double start = 0;
        double step = 1;
        std::int64_t due = -1;
    };
    void start(std::string_view track, const Anchor* from);
    bool ended(const Voice& v) const;
    // The output stops the voices stopped since the last call: after the first sound of a voice
    // started in their place, so that a replay of the track leaves no silence between them.
    void send_stops();
    std::int64_t heard(const Voice& v) const;
    void feed(Voice& v);
    void tell_quiet();

    mixer::TrackBank& m_bank;
    mixer::OutputFormat m_format;
    VoiceSink& m_sink;
    std::int64_t m_lead_frames;
    std::vector<Voice> m_voices;
    std::vector<int> m_stopped;  // gone here, still to be stopped at the output
    std::map<std::string, double, std::less<>> m_start;
    std::vector<float> m_block;
    int m_next_id = 1;
    bool m_paused = false;
    bool m_held = false;
    bool m_quiet = false;
};

}  // namespace lirik::web
