// The app's audio as voices of tracks going out to the listener: what a display needs of it
// beside the world's own calls.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/audio.h"
#include "runtime/frame_schedule.h"

namespace lirik::mixer {

class Voices : public Audio {
  public:
    // Where each voice of the track stands, in frames of the track: what is heard now.
    virtual std::vector<double> positions(std::string_view track) const = 0;
    // How far past what is heard the voices have read their tracks, in seconds: an output that
    // queues its sound ahead reads ahead by as much.
    virtual double read_ahead_seconds() const { return 0; }
    // Holds the output while something covers the app or the app is hidden. On the frame clock
    // nothing plays on between frames, so only a device or a clock of its own has anything to
    // hold.
    virtual void hold(bool /*on*/) {}
    // The loop's frame schedule has begun a frame; only an output that runs on its own clock
    // follows it.
    virtual void follow(const FrameSchedule& /*schedule*/, bool /*new_run*/) {}
    // A new voice of the track in place of the ones that play, going on from where they stand:
    // for a track whose file has grown since its voice opened it. `seconds` is where the newest
    // voice was last heard; an output that knows where its voices stand on its own timeline
    // goes on from there instead.
    virtual void play_on(std::string_view track, double seconds) {
        stop(track);
        set_start_position(track, seconds);
        play(track);
    }
};

}  // namespace lirik::mixer
