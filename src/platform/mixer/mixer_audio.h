// The app's audio over the mixer: tracks by name and their start positions. Every voice streams
// its track from the file. Subclasses decide what drives the mixer: a device's callback, a clock
// of their own, or the frame clock of a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/pack.h"
#include "platform/mixer/decoder.h"
#include "platform/mixer/mixer.h"
#include "platform/mixer/voices.h"
#include "runtime/audio.h"

namespace lirik::mixer {

// The files of the tracks by name, each opened as the loader vets it (content::PackFile) at
// every play: a file replaced since the pack was loaded by anything the loader refuses opens
// nothing.
class TrackBank {
  public:
    explicit TrackBank(const std::vector<content::TrackDef>& tracks, Extent extent = Extent::whole);

    // How much of its track each file holds: all of it, or what has arrived so far.
    Extent extent() const { return m_extent; }
    // Not ok for a track the pack does not have.
    content::PackFile open(std::string_view track) const;
    // The format of the first track that opens: the rate the output should run at.
    std::optional<TrackFormat> first_format() const;

  private:
    std::map<std::string, content::TrackDef, std::less<>> m_tracks;
    Extent m_extent;
};

class MixerAudio : public Voices, protected Guard {
  public:
    MixerAudio(TrackBank& bank, OutputFormat format);
    ~MixerAudio() override;

    void play(std::string_view track) override;
    void stop(std::string_view track) override;
    void stop_all() override;
    void pause_all() override;
    void resume_all() override;
    bool is_playing(std::string_view track) const override;
    void set_start_position(std::string_view track, double seconds) override;
    double start_position(std::string_view track) const override;
    void end_frame() override;
    std::vector<double> positions(std::string_view track) const override;

    const OutputFormat& format() const { return m_mixer.format(); }

  protected:
    // Held around every use of the mixer; a device's callback takes the same lock.
    void lock() const override {}
    void unlock() const override {}
    // Whether what the mixer plays is heard: a clock with no device moves the voices on
    // without decoding them.
    virtual bool heard() const { return true; }
    // Decodes ahead of the voices that run short, so that the mix only adds decoded frames.
    void decode_ahead();
    Mixer& mixer() { return m_mixer; }
    // A decoder of the track at its start, or null when the track is unknown or does not open.
    std::unique_ptr<Decoder> open_track(std::string_view track);

  private:
    // Where the track's start position is in m_start; its size when the track has none.
    std::size_t find_start(std::string_view track) const;

    TrackBank& m_bank;
    Mixer m_mixer;
    // Start positions in the order the tracks were first set; the resynchroniser sets them all
    // each frame in that same order, so the entry after the last one set is the one asked for.
    std::vector<std::pair<std::string, double>> m_start;
    std::size_t m_start_next = 0;
};

// The mixer on the frame clock: every frame mixes exactly rate / 30 frames of output (the
// remainder carried when the rate is not a multiple of 30), so tests hear what the app plays.
class VirtualMixerAudio final : public MixerAudio {
  public:
    VirtualMixerAudio(TrackBank& bank, OutputFormat format, bool keep_output);

    void end_frame() override;
    // Everything mixed so far, interleaved, when kept.
    const std::vector<float>& output() const { return m_output; }
    // What the last frame mixed, interleaved, kept or not.
    const std::vector<float>& last_frame() const { return m_block; }
    std::int64_t frames_mixed() const { return m_frames_mixed; }

  private:
    bool m_keep;
    std::vector<float> m_output;
    std::vector<float> m_block;
    std::int64_t m_frames_mixed = 0;
    long m_frame = 0;
};

}  // namespace lirik::mixer
