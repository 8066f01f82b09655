// The mixer on a real output, kept on the frame clock the simulator's model follows. Every
// command of a frame takes effect at the output frame that is heard `lead` after the frame was
// due, and every voice stands `lead` further into its track, so what is heard while a frame
// shows is the model's sound of that frame: the output's own delay is taken out, and a command
// never lands early or late by where a device buffer happened to be. The world's questions
// (does a track play) are answered by the model's voices, which advance a frame at the end of
// every frame, as the simulator's do.
//
// No clock is read here: the loop gives each frame's due time and the device says when the
// output it takes is heard, both on one monotonic clock, so a test drives it with made-up times.
#pragma once

#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mixer/mixer_audio.h"
#include "runtime/frame_schedule.h"

namespace lirik::mixer {

// The mean of the middle half of the values: reports that scatter over a block, with a few wild
// ones, give a figure that holds still where a median would hop between the block's steps.
// Sorts the values.
double middle_mean(std::vector<double>& values);

class ScheduledAudio : public MixerAudio {
  public:
    using Nanos = std::int64_t;

    // How a frame follows the one before.
    enum class Run {
        same,         // on the same schedule
        after_hold,   // a new schedule after the app was held: the sound waited with the clock
        after_stall,  // a new schedule after the loop stalled: the sound played on, the clock did
                      // not, so every voice goes back to where the model has it
    };

    struct Figures {
        long late = 0;          // commands that reached the output after their frame
        double worst_late = 0;  // seconds
        long replaced = 0;      // times the voices were put back on the clock
    };

    ScheduledAudio(TrackBank& bank, OutputFormat format, double lead_seconds);

    void play(std::string_view track) override;
    void stop(std::string_view track) override;
    void stop_all() override;
    void pause_all() override;
    void resume_all() override;
    bool is_playing(std::string_view track) const override;
    void end_frame() override;
    void hold(bool on) override;

    // The frame that begins now was due at `due`. Commands from here on take effect with it.
    void begin_frame(Nanos due, Run run);
    // The same from the loop's schedule, called after every frame it begins: a restart of the
    // schedule (a frame later than its limit) is a stall; `new_run` says that the loop started
    // the schedule anew itself (at launch, after a hold).
    void follow(const FrameSchedule& schedule, bool new_run = false) override;

    // The device's side, under the lock. The next `frames` frames of output.
    void render(float* out, int frames);
    // Output frame `index` (counted from the first render) is heard at `heard`.
    void heard_at(std::int64_t index, Nanos heard);
    std::int64_t rendered() const { return m_rendered; }

    double lead() const { return static_cast<double>(m_lead) * 1e-9; }
    // Where each of the model's voices of the track stands, in seconds.
    std::vector<double> model_positions(std::string_view track) const;
    // What the device's voices of the track stand at, in frames of the track.
    std::vector<double> device_positions(std::string_view track) const { return positions(track); }
    Figures figures() const;

  protected:
    // With no device to take the output, what would have played is let go.
    void drop_output();
    // The device's reports so far were guesses: a better source speaks from now on, whose
    // reports run early by up to a block of its own, so the latest of them (a high percentile)
    // is the true one rather than their middle. Under the lock.
    void take_reports_from_their_latest() {
        m_heard.clear();
        m_heard_next = 0;
        m_latest = true;
    }
    // Before the first frame: once the device says how much it holds.
    void set_lead(double seconds) { m_lead = std::llround(seconds * 1e9); }

  private:
    struct Command {
        enum class Kind { add, stop, stop_all, pause, resume, hold, release };
        Kind kind;
        std::string track;
        std::unique_ptr<Decoder> decoder;
        std::int64_t start = 0;  // add: the frame of the track the voice starts at
        std::int64_t at = 0;     // the output frame it takes effect at
    };
    struct ModelVoice {
        std::string track;
        double position = 0;  // seconds
        double length = 0;
    };

    // A device voice of the track standing `seconds` + the lead into it; none past its end. Opens
    // the track unless given its decoder, standing at its start.
    void add_voice(std::string_view track, double seconds,
                   std::unique_ptr<Decoder> decoder = nullptr);
    void publish(std::int64_t at);
    void apply(Command& c);
    // Stops every device voice and starts each again where its model voice stands.
    void replace_voices();
    // The output frame heard `lead` after `due`, from what the device said.
    std::optional<std::int64_t> mapped(Nanos due);
    std::int64_t on_grid(Nanos due) const;

    Nanos m_lead;
    std::vector<ModelVoice> m_model;
    bool m_paused = false;
    bool m_held = false;
    std::vector<Command> m_pending;  // this frame's commands, not yet given to the device

    // The schedule's frames on the output: the frame due at m_anchor_due takes effect at
    // m_anchor_at, and the ones after at the output's rate from there.
    bool m_anchored = false;
    Nanos m_anchor_due = 0;
    std::int64_t m_anchor_at = 0;
    std::int64_t m_target = 0;  // where commands take effect now
    Nanos m_due = 0;            // when the frame they belong to is due
    long m_restarts_seen = 0;
    bool m_following = false;  // moving a sample a frame towards the output

    // Shared with the device, under the lock.
    std::deque<Command> m_queue;
    std::int64_t m_rendered = 0;
    std::vector<double> m_heard;  // recent heard times of output frame 0, nanoseconds
    Nanos m_last_heard = 0;
    std::size_t m_heard_next = 0;
    bool m_latest = false;
    long m_reports_since_zero = 0;  // reports since they were last copied
    Figures m_figures;

    // The loop's own: when output frame 0 is heard, from the reports last copied.
    bool m_zero_known = false;
    double m_zero = 0;
    std::vector<double> m_heard_copy;
};

}  // namespace lirik::mixer
