// The mixer on a device, on a made-up clock: a device that takes its buffers in real time and
// says when each is heard, a loop on the frame schedule, and the player's calls to the audio.
// Whatever the loop does (pauses, holds, a stall of its thread), what is heard at any moment is
// the model's track at that moment: the place the model's voice stood when the frame showing
// then began, plus the time since.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mixer/scheduled_audio.h"
#include "runtime/frame_schedule.h"
#include "support/ogg_fixture.h"
#include "support/temp_dir.h"

namespace lirik {
namespace {

using mixer::ScheduledAudio;
using Nanos = FrameSchedule::Nanos;

constexpr int k_rate = 22050;
constexpr int k_buffer = 512;
constexpr Nanos k_ms = 1'000'000;
constexpr Nanos k_frame = 1'000'000'000 / 30;
constexpr double k_lead = 0.06;
constexpr Nanos k_device_delay = 25 * k_ms;  // from a callback to when its first frame is heard
constexpr double k_track_seconds = 12;

double seconds(Nanos t) {
    return static_cast<double>(t) * 1e-9;
}

// What the loop does in a frame, besides running it.
struct Step {
    enum class Kind { play, stop_and_replay, pause, resume, stall, cover, uncover, minimise };
    Kind kind;
    Nanos length = 0;  // stall, minimise
};

struct Visit {
    const char* name;
    std::multimap<long, Step> steps;  // by frame, counted from 1
    long frames;
    long replaced;  // times the audio must put its voices back on the clock
};

void PrintTo(const Visit& v, std::ostream* os) {
    *os << v.name;
}

// One frame as the model had it: when it began, where the model's voice stood, and whether the
// sound ran on from there.
struct Shown {
    Nanos due;
    double place;
    bool running;
};

class Rig {
  public:
    explicit Rig(const std::filesystem::path& dir) {
        testing::write_bytes(
            dir / "a.ogg",
            testing::encode_ogg(testing::test_signal(k_rate, k_track_seconds, 0.2, 7), k_rate));
        m_tracks.push_back(
            {"a", dir / "a.ogg", k_track_seconds, 0, std::filesystem::canonical(dir)});
        m_bank = std::make_unique<mixer::TrackBank>(m_tracks);
        m_audio = std::make_unique<ScheduledAudio>(*m_bank, mixer::OutputFormat{k_rate, 1}, k_lead);
        m_out.resize(k_buffer);
    }

    ScheduledAudio& audio() { return *m_audio; }

    // Lets the clock run to `t`: the device takes every buffer due by then.
    void run_to(Nanos t) {
        while (true) {
            const Nanos call = heard(m_audio->rendered()) - k_device_delay;
            if (call > t) break;
            m_audio->heard_at(m_audio->rendered(), heard(m_audio->rendered()));
            m_audio->render(m_out.data(), k_buffer);
            check(heard(m_audio->rendered()));
        }
        m_now = t;
    }

    // Where the device's voice stands as the frame last rendered is heard, against the model.
    void check(Nanos at) {
        const std::vector<double> dev = m_audio->device_positions("a");
        if (dev.size() != 1 || m_shown.empty()) return;
        // The frame showing a lead earlier: its commands are the ones heard now.
        const Nanos from = at - static_cast<Nanos>(k_lead * 1e9);
        std::optional<Shown> frame;
        for (std::size_t i = 0; i < m_shown.size(); ++i) {
            const Nanos end = i + 1 < m_shown.size() ? m_shown[i + 1].due : m_now + k_frame;
            if (m_shown[i].due <= from && from < end) {
                // A gap of a stall or a hold: no frame showed, nothing is owed.
                if (end - m_shown[i].due > 2 * k_frame) return;
                frame = m_shown[i];
            }
        }
        // Paused or held, nothing is heard (the voice's fade-out plays past the place it will
        // resume from).
        if (!frame || !frame->running) return;
        const double want = frame->place + k_lead + seconds(from - frame->due);
        const double got = dev[0] / k_rate;
        ++m_checked;
        if (std::abs(got - want) > 0.0005)
            ADD_FAILURE() << "heard at " << seconds(at) << " s: the track at " << got
                          << " s, the model at " << want << " s";
    }

    // One frame of the loop: begun on the schedule, run (or covered), ended.
    void frame(bool covered, const std::function<void()>& calls) {
        m_schedule.begin_frame(m_now);
        m_audio->follow(m_schedule, m_new_run);
        m_new_run = false;
        m_audio->hold(covered);
        if (!covered) {
            calls();
            const std::vector<double> model = m_audio->model_positions("a");
            m_shown.push_back({m_schedule.last_due(), model.empty() ? 0.0 : model.front(),
                               !model.empty() && !m_paused});
            m_audio->end_frame();
        } else {
            // A covered frame shows the place the sound waits at.
            const std::vector<double> model = m_audio->model_positions("a");
            m_shown.push_back({m_schedule.last_due(), model.empty() ? 0.0 : model.front(), false});
        }
        run_to(m_schedule.deadline());
    }

    // The device opened a little before the first frame.
    void start() {
        run_to(m_now);
        m_schedule.start(m_now);
        m_new_run = true;
    }
    // The loop blocks: the device goes on, no frame runs.
    void stall(Nanos length) { run_to(m_now + length); }
    // Minimised: the sound is held, the clock runs on with no frames, the schedule starts anew.
    void minimise(Nanos length) {
        m_audio->hold(true);
        m_shown.push_back(
            {m_now,
             m_audio->model_positions("a").empty() ? 0.0 : m_audio->model_positions("a").front(),
             false});
        run_to(m_now + length);
        m_schedule.start(m_now);
        m_new_run = true;
    }

    // Hidden, a page's sound is suspended: the device takes nothing, and takes up again later
    // on, its output heard that much later.
    void suspend(Nanos length) {
        m_audio->hold(true);
        m_shown.push_back({m_now, 0.0, false});
        m_now += length;
        m_heard_zero += length;
        m_schedule.start(m_now);
        m_new_run = true;
    }

    void set_paused(bool p) { m_paused = p; }
    long checked() const { return m_checked; }

  private:
    Nanos heard(std::int64_t index) const {
        return m_heard_zero + static_cast<Nanos>(static_cast<double>(index) / k_rate * 1e9);
    }

    std::vector<content::TrackDef> m_tracks;
    std::unique_ptr<mixer::TrackBank> m_bank;
    std::unique_ptr<ScheduledAudio> m_audio;
    FrameSchedule m_schedule{30};
    Nanos m_now = 1000 * k_ms;
    Nanos m_heard_zero = 1000 * k_ms + 3 * k_ms;  // the device began just after the app
    bool m_new_run = false;
    bool m_paused = false;
    std::vector<float> m_out;
    std::vector<Shown> m_shown;
    long m_checked = 0;
};

class HeardOnTheClock : public ::testing::TestWithParam<Visit> {};

TEST_P(HeardOnTheClock, what_is_heard_is_the_models_track_at_that_moment) {
    const Visit& visit = GetParam();
    testing::TempDir dir;
    Rig rig(dir.path());
    rig.start();
    ScheduledAudio& audio = rig.audio();
    for (long n = 1; n <= visit.frames; ++n) {
        bool covered = false;
        std::vector<Step> after;
        const auto [from, to] = visit.steps.equal_range(n);
        for (auto it = from; it != to; ++it) {
            const Step& s = it->second;
            if (s.kind == Step::Kind::cover) covered = true;
            if (s.kind == Step::Kind::stall || s.kind == Step::Kind::minimise) after.push_back(s);
        }
        rig.frame(covered, [&] {
            for (auto it = from; it != to; ++it) {
                switch (it->second.kind) {
                    case Step::Kind::play:
                        audio.play("a");
                        break;
                    case Step::Kind::stop_and_replay: {
                        // The resynchroniser: the track again at the clock's place.
                        const std::vector<double> model = audio.model_positions("a");
                        audio.set_start_position("a", model.empty() ? 0.0 : model.front() - 0.03);
                        audio.stop("a");
                        audio.play("a");
                        break;
                    }
                    case Step::Kind::pause:
                        audio.pause_all();
                        rig.set_paused(true);
                        break;
                    case Step::Kind::resume:
                        audio.resume_all();
                        rig.set_paused(false);
                        break;
                    default:
                        break;
                }
            }
        });
        for (const Step& s : after) {
            if (s.kind == Step::Kind::stall) rig.stall(s.length);
            if (s.kind == Step::Kind::minimise) rig.minimise(s.length);
        }
    }
    EXPECT_GT(rig.checked(), visit.frames / 2) << "the device's voice was heard throughout";
    EXPECT_EQ(audio.figures().late, 0) << "every command reached the output in time";
    EXPECT_EQ(audio.figures().replaced, visit.replaced);
    EXPECT_TRUE(audio.is_playing("a"));
}

using K = Step::Kind;

INSTANTIATE_TEST_SUITE_P(
    Visits, HeardOnTheClock,
    ::testing::Values(
        Visit{"a_song_that_plays_on", {{1, {K::play}}}, 120, 0},
        // Past the device's window of reports, whose heard time is worked out now and then.
        Visit{"a_song_that_plays_on_past_the_window_of_reports", {{1, {K::play}}}, 300, 0},
        Visit{"a_resync", {{1, {K::play}}, {60, {K::stop_and_replay}}}, 120, 0},
        Visit{"a_pause", {{1, {K::play}}, {30, {K::pause}}, {45, {K::resume}}}, 120, 0},
        Visit{"a_pause_of_one_frame", {{1, {K::play}}, {30, {K::pause}}, {31, {K::resume}}}, 90, 0},
        Visit{"covered_by_the_card",
              {{1, {K::play}}, {30, {K::cover}}, {31, {K::cover}}, {32, {K::cover}}},
              90,
              0},
        Visit{
            "minimised_for_two_seconds", {{1, {K::play}}, {30, {K::minimise, 2000 * k_ms}}}, 90, 0},
        Visit{
            "minimised_while_paused",
            {{1, {K::play}}, {20, {K::pause}}, {30, {K::minimise, 700 * k_ms}}, {40, {K::resume}}},
            90,
            0},
        Visit{"a_stall_of_a_fifth_of_a_second",
              {{1, {K::play}}, {30, {K::stall, 200 * k_ms}}},
              90,
              1},
        Visit{"a_stall_of_six_tenths", {{1, {K::play}}, {30, {K::stall, 600 * k_ms}}}, 90, 1},
        Visit{"a_stall_of_two_seconds", {{1, {K::play}}, {30, {K::stall, 2000 * k_ms}}}, 90, 1},
        Visit{"a_stall_while_paused",
              {{1, {K::play}}, {20, {K::pause}}, {30, {K::stall, 600 * k_ms}}, {40, {K::resume}}},
              90,
              1},
        Visit{"a_stall_just_after_a_resync",
              {{1, {K::play}}, {60, {K::stop_and_replay}}, {60, {K::stall, 600 * k_ms}}},
              120,
              1}),
    [](const ::testing::TestParamInfo<Visit>& row) { return std::string(row.param.name); });

// The world asks the model, not the device: a track plays until the model's voice reaches its
// length, frame for frame as the simulator's does, however far ahead the device has played it.
TEST(ScheduledAudio, a_track_ends_in_the_frame_the_model_reaches_its_length) {
    testing::TempDir dir;
    Rig rig(dir.path());
    rig.start();
    ScheduledAudio& audio = rig.audio();
    audio.set_start_position("a", k_track_seconds - 1.0);
    long frames = 0;
    rig.frame(false, [&] { audio.play("a"); });
    while (audio.is_playing("a") && frames < 100) {
        rig.frame(false, [] {});
        ++frames;
    }
    EXPECT_EQ(frames, 29) << "one second is 30 frames: the play's own and 29 more";
}

// A page hidden for ten seconds: its sound was suspended, and what the device said before no
// longer places it. The sound is back within a few frames, near the clock, and nothing waits
// behind a command placed by the old word.
TEST(ScheduledAudio, a_suspended_output_takes_up_again_at_once) {
    testing::TempDir dir;
    Rig rig(dir.path());
    rig.start();
    ScheduledAudio& audio = rig.audio();
    rig.frame(false, [&] { audio.play("a"); });
    for (int n = 0; n < 30; ++n)
        rig.frame(false, [] {});
    rig.suspend(10'000 * k_ms);
    const double before = audio.device_positions("a").at(0);
    for (int n = 0; n < 5; ++n)
        rig.frame(false, [] {});
    const std::vector<double> after = audio.device_positions("a");
    ASSERT_EQ(after.size(), 1U);
    EXPECT_GT(after[0], before + 0.05 * k_rate) << "the sound goes on within five frames";
    const double model = audio.model_positions("a").at(0);
    EXPECT_NEAR(after[0] / k_rate, model + k_lead, 0.1) << "and near the clock";
}

// A page whose sound is not unlocked takes no output: what it is owed reaches the mixer all the
// same, so the commands and their decoders do not pile up frame after frame.
TEST(ScheduledAudio, an_output_that_takes_nothing_still_gets_its_commands) {
    testing::TempDir dir;
    Rig rig(dir.path());
    ScheduledAudio& audio = rig.audio();
    audio.play("a");
    for (long n = 0; n < 300; ++n) {
        audio.begin_frame(n * k_frame, ScheduledAudio::Run::same);
        if (n % 2 == 0)
            audio.pause_all();
        else
            audio.resume_all();
        audio.end_frame();
    }
    EXPECT_EQ(audio.device_positions("a").size(), 1U) << "the play reached the mixer";
}

}  // namespace
}  // namespace lirik
