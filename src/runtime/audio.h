// Audio playback as the entities see it: tracks addressed by asset name.
#pragma once

#include <string_view>

namespace lirik {

class Audio {
  public:
    virtual ~Audio() = default;

    // Plays the track once, not looping, from its start position. It counts as playing at once.
    virtual void play(std::string_view track) = 0;
    // Stops every voice of the track.
    virtual void stop(std::string_view track) = 0;
    virtual void stop_all() = 0;
    virtual void pause_all() = 0;
    virtual void resume_all() = 0;
    // A paused voice counts as playing.
    virtual bool is_playing(std::string_view track) const = 0;
    // Where the next play of the track begins; kept until set again. Playing voices don't move.
    virtual void set_start_position(std::string_view track, double seconds) = 0;
    virtual double start_position(std::string_view track) const = 0;

    // Called once at the end of every frame; simulated audio advances its clock here.
    virtual void end_frame() {}
};

}  // namespace lirik
