// The mixer: voices that stream their tracks, summed into one output buffer. It knows no
// device; whoever owns it calls mix() from the audio callback or from a clock of its own, and
// decode_ahead() from outside the callback, so that mixing only adds frames already decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mixer/decoder.h"

namespace lirik::mixer {

// Held while the voices are read or changed; the audio callback holds it while it mixes.
class Guard {
  public:
    virtual void lock() const = 0;
    virtual void unlock() const = 0;

  protected:
    ~Guard() = default;
};

// For a mixer that one thread alone uses.
class Unguarded final : public Guard {
  public:
    void lock() const override {}
    void unlock() const override {}
};

struct OutputFormat {
    int rate = 44100;
    int channels = 2;  // 1 or 2
};

class Mixer {
  public:
    explicit Mixer(OutputFormat format);
    ~Mixer();

    const OutputFormat& format() const { return m_format; }
    int fade_frames() const { return m_fade_frames; }

    // Adds a voice whose decoder already stands at `start_frame` of its track. A voice that starts
    // after the track's beginning fades in.
    void add(std::string track, std::unique_ptr<Decoder> decoder, std::int64_t start_frame);
    // Every voice of the track fades out and no longer counts as playing.
    void stop(std::string_view track);
    void stop_all();
    // Paused voices hold their place and still count as playing. The pause fades out over the
    // track past that place; the resume goes back to it, so pausing never moves a track on.
    void pause_all();
    void resume_all();
    bool paused() const { return m_paused; }
    // Holds every voice as a pause does, whatever the pause says, while the app is held (covered,
    // minimised, hidden): a hold and a pause each end without ending the other.
    void hold(bool on);
    bool is_playing(std::string_view track) const;
    // Whether any voice of the track is there, playing or not. An owner that adds and reaps the
    // voices on one thread (the frame clock's) asks this there without the guard.
    bool has_voice(std::string_view track) const;
    std::size_t voice_count() const { return m_voices.size(); }
    // Where each voice of the track stands, in frames of the track.
    std::vector<double> positions(std::string_view track) const;

    // Writes `frames` interleaved frames of output (overwriting `out`).
    void mix(float* out, int frames);
    // Moves every voice on by `frames` without producing sound, for a clock with no device.
    void skip(int frames);
    // Drops voices that have finished; the owner calls it outside the audio callback, so no
    // decoder is freed there.
    void reap();
    // Decodes a long run for every voice whose decoded frames run short, under `guard` only to
    // claim the room and to hand the frames over: the callback mixes on meanwhile, and may add
    // voices. A voice the callback finds short decodes a block there instead. Called outside
    // the callback, on the thread that reaps the voices.
    void decode_ahead(const Guard& guard);

  private:
    class Voice;

    // Marks every voice where a pause begins, and takes them back there when it ends.
    void follow_pause();
    bool silent() const { return m_paused || m_held; }

    OutputFormat m_format;
    int m_fade_frames;
    std::vector<std::unique_ptr<Voice>> m_voices;
    bool m_paused = false;
    bool m_held = false;
    bool m_pause_marked = false;  // the voices hold the place where the pause began
    int m_level;  // master gain in fade steps: down to 0 on pause and back, so a pause does not
                  // click
    std::vector<float> m_scratch;
    std::vector<Voice*> m_filling;  // the voices decode_ahead() decodes for, between its locks
};

}  // namespace lirik::mixer
