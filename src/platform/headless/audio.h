// Simulated audio: a playing track advances 1/30 s at the end of every frame in which audio is
// not paused, and stops once it reaches its length.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/headless/call_log.h"
#include "runtime/audio.h"

namespace lirik::headless {

class HeadlessAudio final : public Audio {
  public:
    using LengthOf = std::function<double(std::string_view track)>;

    HeadlessAudio(CallLog& log, LengthOf length_of);

    void play(std::string_view track) override;
    void stop(std::string_view track) override;
    void stop_all() override;
    void pause_all() override;
    void resume_all() override;
    bool is_playing(std::string_view track) const override;
    void set_start_position(std::string_view track, double seconds) override;
    double start_position(std::string_view track) const override;
    void end_frame() override;

    bool paused() const { return m_paused; }
    // The tracks that count as playing, by name, each once.
    std::vector<std::string> playing() const;
    // Where each voice of the track stands, in seconds.
    std::vector<double> positions(std::string_view track) const;

  private:
    struct Voice {
        std::string track;
        double position = 0;
        double length = 0;
    };

    CallLog& m_log;
    LengthOf m_length_of;
    std::vector<Voice> m_voices;
    std::map<std::string, double, std::less<>> m_start;
    bool m_paused = false;
};

}  // namespace lirik::headless
