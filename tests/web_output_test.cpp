// The page's sound fed ahead to an output that plays on while the page's thread is busy: the
// output, stood in for here by a worklet of the test's own that plays in render quanta, never
// runs short through a block shorter than the lead, hears the track as the desktop's mixer
// mixes it, and what the world sees (playing, stopping, pausing, where a voice stands) follows
// what is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/mixer/mixer_audio.h"
#include "platform/web/output/fed_voices.h"
#include "support/ogg_fixture.h"
#include "support/temp_dir.h"

namespace lirik::web {
namespace {

constexpr int k_rate = 8000;
constexpr double k_seconds = 6.0;
constexpr int k_quantum = 128;

// The worklet as the test plays it: every quantum, each voice's next fed frames, summed; a
// quiet output plays nothing and moves no voice on. Mono.
class QuantumSink final : public VoiceSink {
  public:
    // A voice's first frame is heard as long from now as the output holds.
    std::int64_t begin(int id) override {
        begun.push_back({id, feeds});
        return quiet ? -1 : static_cast<std::int64_t>(output.size()) + holds;
    }
    void feed(int id, const float* samples, int frames, bool last) override {
        if (!m_voices.contains(id)) events.push_back("sounds " + std::to_string(id));
        Voice& v = m_voices[id];
        v.samples.insert(v.samples.end(), samples, samples + frames);
        v.last = last;
        ++feeds;
    }
    void stop(int id) override {
        m_voices.erase(id);
        stopped.push_back(id);
        events.push_back("stops " + std::to_string(id));
    }
    void set_quiet(bool on) override {
        quiet = on;
        quiet_calls.push_back(on);
    }
    // What the output took, less what it holds; past a voice's end its time runs on.
    std::int64_t heard(int id) const override {
        auto it = m_voices.find(id);
        if (it == m_voices.end()) return -1;
        const auto fed = static_cast<std::int64_t>(it->second.samples.size());
        return std::clamp<std::int64_t>(it->second.played - holds + heard_error, 0, fed);
    }
    std::int64_t held() const override { return holds; }

    // Plays `seconds` of output in quanta, feeding nothing (the page's thread is blocked).
    void play(double seconds) {
        const int quanta = static_cast<int>(std::lround(seconds * k_rate / k_quantum));
        for (int q = 0; q < quanta; ++q) {
            std::vector<float> out(k_quantum, 0.0F);
            if (!quiet) {
                for (auto& [id, v] : m_voices) {
                    for (int i = 0; i < k_quantum; ++i) {
                        ++v.played;
                        if (v.heard >= v.samples.size()) {
                            if (!v.last) ++underrun_frames;
                            continue;
                        }
                        out[static_cast<std::size_t>(i)] += v.samples[v.heard++];
                    }
                }
            }
            output.insert(output.end(), out.begin(), out.end());
        }
    }

    std::vector<float> output;
    std::int64_t holds = 0;  // the output's own delay, in frames
    // What the page's estimate of what is heard is off by, in frames (a busy page's thread).
    std::int64_t heard_error = 0;
    long underrun_frames = 0;
    int feeds = 0;
    bool quiet = false;
    std::vector<bool> quiet_calls;
    std::vector<int> stopped;
    struct Begun {
        int id;
        int feeds_before;  // feeds the sink had taken when the voice began
    };
    std::vector<Begun> begun;
    std::vector<std::string> events;  // each voice's first sound and its stop, in order

  private:
    struct Voice {
        std::vector<float> samples;
        std::size_t heard = 0;    // the next sample it takes
        std::int64_t played = 0;  // frames of output since it began
        bool last = false;
    };
    std::map<int, Voice> m_voices;
};

class FedVoicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::write_bytes(
            file, testing::encode_ogg(testing::test_signal(k_rate, k_seconds, 0.3, 5), k_rate));
        tracks.push_back({"t", file, 0.0, 1, std::filesystem::canonical(dir.path())});
        bank = std::make_unique<mixer::TrackBank>(tracks);
        voices = std::make_unique<FedVoices>(*bank, format, sink);
    }
    // An app frame of the page: the frame's output played, then the frame's end.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            sink.play(1.0 / 30);
            voices->end_frame();
        }
    }
    // The largest difference between what the output took and the desktop's mix of as long.
    double worst_against(mixer::VirtualMixerAudio& desktop) const {
        while (desktop.output().size() < sink.output.size())
            desktop.end_frame();
        double worst = 0;
        for (std::size_t i = 0; i < sink.output.size(); ++i)
            worst = std::max(worst,
                             static_cast<double>(std::abs(sink.output[i] - desktop.output()[i])));
        return worst;
    }
    double heard_at() const {
        const auto p = voices->positions("t");
        return p.empty() ? -1 : p.back() / k_rate;
    }

    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "t.ogg";
    std::vector<content::TrackDef> tracks;
    std::unique_ptr<mixer::TrackBank> bank;
    mixer::OutputFormat format{k_rate, 1};
    QuantumSink sink;
    std::unique_ptr<FedVoices> voices;
};

TEST_F(FedVoicesTest, plays_through_a_block_of_the_page_shorter_than_the_lead_without_a_gap) {
    voices->set_start_position("t", 1.0);
    voices->play("t");
    frames(30);
    ASSERT_EQ(sink.underrun_frames, 0);
    const auto played = [&] { return static_cast<double>(sink.output.size()) / k_rate; };
    EXPECT_DOUBLE_EQ(heard_at(), 1.0 + played());
    // The page's thread blocked for 200 ms: nothing fed, the output plays on.
    sink.play(0.2);
    EXPECT_EQ(sink.underrun_frames, 0) << "a gap in the sound";
    EXPECT_DOUBLE_EQ(heard_at(), 1.0 + played());
    frames(3);
    // Blocked longer than the lead, it runs short, and only then.
    sink.play(FedVoices::k_lead_seconds + 0.1);
    EXPECT_GT(sink.underrun_frames, 0);
    EXPECT_LE(sink.underrun_frames, std::lround(0.1 * k_rate) + 2 * k_quantum);
    EXPECT_GE(voices->read_ahead_seconds(), FedVoices::k_lead_seconds);
}

// The output places a voice from the moment its start was taken, before the track is opened and
// its first run decoded; a start it cannot make is taken back.
TEST_F(FedVoicesTest,
       a_voice_begins_before_its_first_sound_and_a_start_it_cannot_make_is_taken_back) {
    voices->set_start_position("t", 1.0);
    voices->play("t");
    ASSERT_EQ(sink.begun.size(), 1U);
    EXPECT_EQ(sink.begun[0].feeds_before, 0);
    EXPECT_GT(sink.feeds, 0);
    EXPECT_TRUE(sink.stopped.empty());
    voices->stop_all();
    // Past the track's end, and a track the bank does not have.
    for (auto [track, at] : {std::pair{"t", k_seconds + 1}, std::pair{"absent", 0.0}}) {
        voices->set_start_position(track, at);
        voices->play(track);
        EXPECT_EQ(sink.stopped.back(), sink.begun.back().id) << track;
        EXPECT_FALSE(voices->is_playing(track)) << track;
    }
}

// A replay stops the track's voice and starts another: the output hears the new one's first sound
// before the old one's stop, so the two overlap rather than leave a silence between them. A stop
// with no replay reaches the output by the frame's end.
TEST_F(FedVoicesTest, a_replayed_track_sounds_again_before_its_old_voice_stops) {
    voices->play("t");
    frames(5);
    voices->stop("t");
    voices->set_start_position("t", 0.5);
    voices->play("t");
    frames(1);
    voices->stop("t");
    EXPECT_EQ(sink.events, (std::vector<std::string>{"sounds 1", "sounds 2", "stops 1"}));
    frames(1);
    EXPECT_EQ(sink.events.back(), "stops 2");
    EXPECT_FALSE(voices->is_playing("t"));
}

// A track's file grew: a new voice goes on from the old one. It once went on from the page's
// estimate of what was heard, which a busy thread puts tens of milliseconds off, so the song
// jumped back or ahead by as much. It now goes on where the old voice stands on the output's
// timeline; off it (begun while the output was quiet), from the estimate.
TEST_F(FedVoicesTest, a_voice_played_on_takes_over_on_the_outputs_timeline_whatever_the_estimate) {
    for (const bool quiet_before : {false, true}) {
        SCOPED_TRACE(quiet_before ? "begun while quiet" : "on the timeline");
        QuantumSink out;
        out.holds = 400;
        FedVoices fed(*bank, format, out);
        if (quiet_before) fed.hold(true);
        fed.set_start_position("t", 1.0);
        fed.play("t");
        fed.hold(false);
        for (int i = 0; i < 20; ++i) {
            out.play(1.0 / 30);
            fed.end_frame();
        }
        out.heard_error = -240;  // 30 ms behind
        const double estimate = fed.positions("t").back() / k_rate;
        const std::size_t took_over = out.output.size();
        fed.play_on("t", estimate);
        for (int i = 0; i < 10; ++i) {
            out.play(1.0 / 30);
            fed.end_frame();
        }
        // The desktop's mix of the track from 1 s on, as long: what the output took matches it
        // up to the takeover, and past it only on the timeline.
        mixer::TrackBank desktop_bank(tracks);
        mixer::VirtualMixerAudio desktop(desktop_bank, format, true);
        desktop.set_start_position("t", 1.0 + static_cast<double>(out.holds) / k_rate);
        desktop.play("t");
        while (desktop.output().size() < out.output.size())
            desktop.end_frame();
        // The new voice fades in over a few milliseconds (the output fades the old one out over
        // the same samples); from then on it is the track itself.
        const std::size_t faded = took_over + static_cast<std::size_t>(k_rate * 0.004);
        double before = 0, after = 0;
        for (std::size_t i = 0; i < out.output.size(); ++i) {
            const double d = std::abs(out.output[i] - desktop.output()[i]);
            if (i < took_over) before = std::max(before, d);
            if (i >= faded) after = std::max(after, d);
        }
        EXPECT_LT(before, 1e-6);
        if (quiet_before)
            EXPECT_GT(after, 1e-3) << "off the timeline, the estimate is all there is";
        else
            EXPECT_LT(after, 1e-6) << "the new voice took over on the same sample";
    }
}

TEST_F(FedVoicesTest, hears_the_track_from_its_start_position_as_the_desktop_mixes_it) {
    mixer::TrackBank desktop_bank(tracks);
    mixer::VirtualMixerAudio desktop(desktop_bank, format, true);
    for (mixer::Voices* v :
         {static_cast<mixer::Voices*>(voices.get()), static_cast<mixer::Voices*>(&desktop)}) {
        v->set_start_position("t", 2.5);
        v->play("t");
    }
    // Fed in blocks at the page's frames, heard in quanta: the same samples, in the same place.
    for (int f = 0; f < 60; ++f) {
        sink.play(0.032);
        voices->end_frame();
    }
    desktop.end_frame();
    EXPECT_LT(worst_against(desktop), 1e-6);
    EXPECT_NEAR(heard_at(), 2.5 + static_cast<double>(sink.output.size()) / k_rate, 1e-9);
}

// The page once placed what is heard where the worklet took it, whatever the browser said of
// its own delay: the track was heard that much behind the clock. A voice now starts as far into
// its track as the output holds, and where it stands is what is heard.
TEST_F(FedVoicesTest, an_output_that_holds_its_sound_hears_each_voice_at_its_place) {
    sink.holds = 400;  // 50 ms
    mixer::TrackBank desktop_bank(tracks);
    mixer::VirtualMixerAudio desktop(desktop_bank, format, true);
    voices->set_start_position("t", 2.5);
    voices->play("t");
    desktop.set_start_position("t", 2.55);
    desktop.play("t");
    frames(30);
    EXPECT_LT(worst_against(desktop), 1e-6)
        << "what the output took starts where its hold is heard";
    const double played = static_cast<double>(sink.output.size()) / k_rate;
    EXPECT_NEAR(heard_at(), 2.5 + played, 1e-9) << "the place heard, on the clock";

    // To its end: playing until the output's hold has been heard too.
    while (heard_at() < k_seconds - 0.1)
        frames(1);
    EXPECT_TRUE(voices->is_playing("t"));
    frames(8);
    EXPECT_FALSE(voices->is_playing("t"));
}

TEST_F(FedVoicesTest, stop_pause_hold_and_the_end_follow_what_is_heard_not_what_was_fed) {
    voices->play("t");
    frames(10);
    const double before = heard_at();
    // The audio follower pauses every frame: the output is told once, and nothing moves on.
    for (int i = 0; i < 5; ++i) {
        voices->pause_all();
        frames(1);
    }
    voices->hold(true);
    frames(3);
    voices->hold(false);
    frames(3);
    EXPECT_EQ(sink.quiet_calls, std::vector<bool>{true});
    EXPECT_DOUBLE_EQ(heard_at(), before);
    EXPECT_TRUE(voices->is_playing("t")) << "a paused track still plays";
    voices->resume_all();
    frames(1);
    EXPECT_EQ(sink.quiet_calls, (std::vector<bool>{true, false}));
    EXPECT_GT(heard_at(), before);

    // Fed to its end well before it is heard there: it plays until its last frame is heard.
    while (heard_at() < k_seconds - 0.2)
        frames(1);
    EXPECT_TRUE(voices->is_playing("t"));
    frames(8);
    EXPECT_FALSE(voices->is_playing("t"));
    EXPECT_EQ(sink.underrun_frames, 0);

    // A stop is heard at once, however far ahead the voice was fed.
    voices->play("t");
    frames(2);
    const int feeds = sink.feeds;
    voices->stop("t");
    EXPECT_FALSE(voices->is_playing("t"));
    // The output is told by the end of the frame that stopped it, before it plays on.
    voices->end_frame();
    EXPECT_EQ(sink.stopped.size(), 2U);
    frames(5);
    EXPECT_EQ(sink.feeds, feeds);
}

}  // namespace
}  // namespace lirik::web
