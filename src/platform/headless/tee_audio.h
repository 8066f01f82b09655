// Audio sent to two backends at once: the first answers every question, the second only
// listens. The simulator plays through the real mixer this way while its timing stays the
// simulated one.
#pragma once

#include "runtime/audio.h"

namespace lirik::headless {

class TeeAudio final : public Audio {
  public:
    TeeAudio(Audio& first, Audio& second) : m_first(first), m_second(second) {}

    void play(std::string_view track) override {
        m_first.play(track);
        m_second.play(track);
    }
    void stop(std::string_view track) override {
        m_first.stop(track);
        m_second.stop(track);
    }
    void stop_all() override {
        m_first.stop_all();
        m_second.stop_all();
    }
    void pause_all() override {
        m_first.pause_all();
        m_second.pause_all();
    }
    void resume_all() override {
        m_first.resume_all();
        m_second.resume_all();
    }
    bool is_playing(std::string_view track) const override { return m_first.is_playing(track); }
    void set_start_position(std::string_view track, double seconds) override {
        m_first.set_start_position(track, seconds);
        m_second.set_start_position(track, seconds);
    }
    double start_position(std::string_view track) const override {
        return m_first.start_position(track);
    }
    void end_frame() override {
        m_first.end_frame();
        m_second.end_frame();
    }

  private:
    Audio& m_first;
    Audio& m_second;
};

}  // namespace lirik::headless
