// The app's audio over the mixer: tracks by name, their start positions, and the compressed
// bytes of the tracks in use. Subclasses decide what drives the mixer: a device's callback, a
// clock of their own, or the frame clock of a test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/pack.h"
#include "platform/mixer/decoder.h"
#include "platform/mixer/mixer.h"
#include "runtime/audio.h"

namespace lirik::mixer {

using ReadFile = std::function<std::optional<TrackBytes>(const content::TrackDef&)>;

// The track's file opened as the loader vets it (content::PackFile), at every read: a file
// replaced since the pack was loaded by anything the loader refuses reads as nothing.
std::optional<TrackBytes> read_whole_file(const content::TrackDef& track);

// Compressed bytes of the tracks by name, read on first use. Beyond the voices that hold a
// track, only the last few tracks stay in memory, so the bank does not grow with the pack.
class TrackBank {
  public:
    TrackBank(const std::vector<content::TrackDef>& tracks, ReadFile read);

    std::shared_ptr<const TrackBytes> get(std::string_view track);
    // The format of the first track that opens: the rate the output should run at.
    std::optional<TrackFormat> first_format();

  private:
    std::map<std::string, content::TrackDef, std::less<>> m_files;
    ReadFile m_read;
    std::list<std::pair<std::string, std::shared_ptr<const TrackBytes>>> m_recent;
};

class MixerAudio : public Audio, protected Guard {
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
    // Holds the output while something covers the app. On the frame clock nothing plays on
    // between frames, so only a device or a clock of its own has anything to hold.
    virtual void hold(bool /*on*/) {}

    const OutputFormat& format() const { return m_mixer.format(); }
    // Where each voice of the track stands, in frames of the track.
    std::vector<double> positions(std::string_view track) const;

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

  private:
    TrackBank& m_bank;
    Mixer m_mixer;
    std::map<std::string, double, std::less<>> m_start;
    std::map<std::string, double, std::less<>>::iterator m_start_next = m_start.end();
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
