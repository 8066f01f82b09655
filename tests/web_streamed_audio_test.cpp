// The page's audio over tracks that arrive while they play: a song opened before its track is
// in plays silently with its place kept, sounds from that place once enough has arrived, moves
// onto more of the track without a seam, and falls silent where bytes that stopped coming end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/mixer/mixer_audio.h"
#include "platform/web/streaming/streamed_audio.h"
#include "support/ogg_fixture.h"
#include "support/temp_dir.h"

namespace lirik::web {
namespace {

namespace fs = std::filesystem;
using State = TrackArrival::State;

constexpr int k_rate = 8000;
constexpr double k_seconds = 12.0;
constexpr double k_frame = 1.0 / 30;

// The page's side as a test drives it: the track's file grows by whole Ogg pages, as the page
// writes what arrived.
class FakeArrivals final : public TrackArrivals {
  public:
    TrackArrival arrival(std::string_view) const override { return m_arrival; }
    void want(std::string_view) override { ++wants; }

    std::vector<std::uint8_t> whole;
    fs::path file;
    int wants = 0;

    // Writes the pages that start within the first `seconds` of the track.
    void land(double seconds) {
        std::size_t at = 0, end = 0;
        std::int64_t granule = 0;
        while (at + 27 <= whole.size()) {
            std::int64_t g = 0;
            std::memcpy(&g, whole.data() + at + 6, sizeof g);
            std::size_t size = 27 + whole[at + 26];
            for (int i = 0; i < whole[at + 26]; ++i)
                size += whole[at + 27 + static_cast<std::size_t>(i)];
            if (g > 0 && granule >= std::llround(seconds * k_rate)) break;
            at += size;
            end = at;
            if (g > 0) granule = g;
        }
        testing::write_bytes(
            file, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(end)));
        m_arrival.state = end == whole.size() ? State::whole : State::coming;
        m_arrival.reach_seconds = static_cast<double>(granule) / k_rate;
        ++m_arrival.generation;
    }
    void fail() { m_arrival.state = State::failed; }
    void set_known(double length) {
        m_arrival.length_seconds = length;
        m_arrival.rate = k_rate;
    }

  private:
    TrackArrival m_arrival;
};

class StreamedAudioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        arrivals.whole =
            testing::encode_ogg(testing::test_signal(k_rate, k_seconds, 0.3, 7), k_rate);
        arrivals.file = dir.path() / "t.ogg";
        arrivals.set_known(k_seconds);
        tracks.push_back({"t", arrivals.file, 0.0, 1, fs::canonical(dir.path())});
        bank = std::make_unique<mixer::TrackBank>(tracks, mixer::Extent::arriving);
        voices =
            std::make_unique<mixer::VirtualMixerAudio>(*bank, mixer::OutputFormat{k_rate, 1}, true);
        audio = std::make_unique<StreamedAudio>(arrivals);
        audio->attach(*voices);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            audio->advance(k_frame);
            audio->end_frame();
        }
    }
    // Where the newest sounding voice stands, in seconds; -1 when none sounds.
    double sounding_at() const {
        const auto p = voices->positions("t");
        return p.empty() ? -1 : p.back() / k_rate;
    }

    testing::TempDir dir;
    FakeArrivals arrivals;
    std::vector<content::TrackDef> tracks;
    std::unique_ptr<mixer::TrackBank> bank;
    std::unique_ptr<mixer::VirtualMixerAudio> voices;
    std::unique_ptr<StreamedAudio> audio;
};

TEST_F(StreamedAudioTest, a_song_opened_before_its_track_sounds_from_its_place_once_enough_is_in) {
    audio->play("t");
    EXPECT_EQ(arrivals.wants, 1);
    EXPECT_TRUE(audio->is_playing("t"));
    frames(60);
    EXPECT_TRUE(audio->is_playing("t")) << "a silent song still plays, or its player would end";
    EXPECT_EQ(sounding_at(), -1);
    // The headers and the first page: less than the lead past its place, so still silent.
    arrivals.land(0);
    ASSERT_LT(arrivals.arrival("t").reach_seconds, 2.0 + StreamedAudio::k_lead_seconds);
    frames(1);
    EXPECT_EQ(sounding_at(), -1);
    arrivals.land(6.0);
    frames(1);
    // It starts where it would stand had it sounded all along: 62 frames of time, and the
    // frame's own mix.
    EXPECT_NEAR(sounding_at(), 63 * k_frame, 2.0 / k_rate);
    EXPECT_TRUE(audio->silent_tracks().empty());
}

TEST_F(StreamedAudioTest, songs_before_the_output_opens_play_silently_and_sound_once_it_does) {
    StreamedAudio later(arrivals);
    arrivals.land(k_seconds + 1);
    later.set_start_position("t", 2.0);
    later.play("t");
    EXPECT_TRUE(later.is_playing("t"));
    for (int i = 0; i < 15; ++i)
        later.advance(k_frame);
    later.attach(*voices);
    later.advance(k_frame);
    // From its start position, with the 16 frames that went by.
    EXPECT_NEAR(sounding_at(), 2.0 + 16 * k_frame, 2.0 / k_rate);
}

// A frame that began late shows the clock as it stood at its deadline, and the frames make the
// time up later: a voice started on the clock in it starts that much further in, whether the
// world plays it or its bytes arrive then.
TEST_F(StreamedAudioTest, a_voice_started_in_a_late_frame_starts_as_far_further_in) {
    arrivals.land(k_seconds + 1);
    audio->set_start_position("t", 2.0);
    audio->set_lateness(0.1);
    audio->play("t");
    EXPECT_NEAR(sounding_at(), 2.1, 2.0 / k_rate);
    audio->stop("t");
    frames(1);

    arrivals.land(0);
    audio->set_lateness(0);
    audio->play("t");
    frames(30);
    EXPECT_EQ(sounding_at(), -1);
    arrivals.land(k_seconds + 1);
    audio->set_lateness(0.05);
    frames(1);
    // Its silent place (31 frames), the late frame's time, and that frame's own mix.
    EXPECT_NEAR(sounding_at(), 2.0 + 31 * k_frame + 0.05 + k_frame, 2.0 / k_rate);
}

TEST_F(StreamedAudioTest, a_sounding_voice_goes_on_over_more_of_the_track_without_a_seam) {
    arrivals.land(3.0);
    audio->play("t");
    ASSERT_GE(sounding_at(), 0);
    // Going on over the longer file follows the sound, not the clock: no frame's lateness moves it.
    audio->set_lateness(0.1);
    // What the desktop hears: the whole track from its start, on the same frame clock.
    testing::write_bytes(dir.path() / "whole.ogg", arrivals.whole);
    std::vector<content::TrackDef> whole_tracks{
        {"t", dir.path() / "whole.ogg", 0.0, 1, fs::canonical(dir.path())}};
    mixer::TrackBank whole_bank(whole_tracks);
    mixer::VirtualMixerAudio desktop(whole_bank, mixer::OutputFormat{k_rate, 1}, true);
    desktop.play("t");
    for (int f = 0; f < 8 * 30; ++f) {
        if (f == 30) arrivals.land(6.0);
        if (f == 120) arrivals.land(k_seconds + 1);
        audio->advance(k_frame);
        audio->end_frame();
        desktop.end_frame();
        ASSERT_TRUE(voices->is_playing("t")) << "silent at frame " << f;
    }
    const auto& heard = voices->output();
    const auto& want = desktop.output();
    ASSERT_EQ(heard.size(), want.size());
    double worst = 0;
    for (std::size_t i = 0; i < heard.size(); ++i)
        worst = std::max(worst, static_cast<double>(std::abs(heard[i] - want[i])));
    EXPECT_LT(worst, 1e-4) << "the move onto the longer file is heard";
    EXPECT_NEAR(sounding_at(), 8.0, 2.0 / k_rate);
}

TEST_F(StreamedAudioTest, bytes_that_stop_coming_leave_the_song_silent_to_its_end) {
    arrivals.land(3.0);
    const double reach = arrivals.arrival("t").reach_seconds;
    audio->play("t");
    const int near_end = static_cast<int>((reach - StreamedAudio::k_margin_seconds) * 30) - 3;
    frames(near_end);
    EXPECT_GE(sounding_at(), 0);
    frames(6);
    // Before its decoder could read past the bytes, the voice fell silent; the song plays on.
    EXPECT_EQ(sounding_at(), -1);
    EXPECT_TRUE(audio->is_playing("t"));
    EXPECT_FALSE(audio->any_failed()) << "still on its way";
    arrivals.fail();
    frames(1);
    EXPECT_TRUE(audio->any_failed());
    // It ends with the track's length, as a played one does, so the player returns to the list.
    frames(static_cast<int>(k_seconds * 30) - near_end - 6 - 2);
    EXPECT_TRUE(audio->is_playing("t"));
    frames(4);
    EXPECT_FALSE(audio->is_playing("t"));
}

TEST_F(StreamedAudioTest, a_fetch_that_fails_silences_the_song_at_once) {
    arrivals.land(6.0);
    audio->play("t");
    frames(30);
    ASSERT_GE(sounding_at(), 0);
    arrivals.fail();
    frames(1);
    EXPECT_EQ(sounding_at(), -1);
    EXPECT_TRUE(audio->is_playing("t"));
    EXPECT_TRUE(audio->any_failed());
}

TEST_F(StreamedAudioTest, a_failed_track_is_asked_for_again_on_the_next_visit_not_at_each_replay) {
    audio->play("t");
    arrivals.fail();
    frames(10);
    audio->stop("t");
    audio->play("t");  // the periodic replay of the same visit
    EXPECT_EQ(arrivals.wants, 1);
    audio->stop_all();  // the list opens again
    audio->play("t");
    EXPECT_EQ(arrivals.wants, 2);
}

TEST_F(StreamedAudioTest, pause_and_stop_hold_and_end_a_silent_voice_as_a_sounding_one) {
    audio->play("t");
    frames(15);
    audio->pause_all();
    frames(60);
    EXPECT_TRUE(audio->is_playing("t")) << "a paused song still plays";
    arrivals.land(k_seconds + 1);
    audio->resume_all();
    frames(1);
    // 15 frames before the pause and the one after it: the pause moved nothing on.
    EXPECT_NEAR(sounding_at(), 17 * k_frame, 1.0 / k_rate);

    audio->stop("t");
    frames(1);
    EXPECT_FALSE(audio->is_playing("t"));
    audio->set_start_position("t", 0);
    arrivals.fail();
    audio->play("t");
    frames(1);
    audio->stop_all();
    EXPECT_FALSE(audio->is_playing("t"));
    EXPECT_TRUE(audio->silent_tracks().empty());
}

}  // namespace
}  // namespace lirik::web
