// Decoding ahead of the voices, off the audio callback: the same samples whoever decodes them,
// and a callback that mixes while a run is being decoded never touches the decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mixer/mixer.h"
#include "platform/mixer/mixer_audio.h"
#include "support/ogg_fixture.h"
#include "support/temp_dir.h"

namespace lirik {
namespace {

using mixer::Mixer;
using mixer::OutputFormat;

constexpr int k_rate = 22050;

// A guard with no lock, which can run the callback's mix at the moment the decoding goes on
// outside the lock.
class SteppedGuard final : public mixer::Guard {
  public:
    void lock() const override { ++locks; }
    void unlock() const override {
        if (on_first_unlock && locks == 1) on_first_unlock();
    }
    mutable int locks = 0;
    std::function<void()> on_first_unlock;
};

class DecodeAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        add("a", testing::test_signal(k_rate, 3.0, 0.2, 1), k_rate);
        add("fast", testing::test_signal(2 * k_rate, 1.5, 0.2, 3), 2 * k_rate);
        bank = std::make_unique<mixer::TrackBank>(tracks);
        ref_a = testing::decode_all(dir.path() / "a.ogg");
        ASSERT_EQ(ref_a.size(), static_cast<std::size_t>(3 * k_rate));
    }

    void add(const std::string& name, const std::vector<float>& signal, int rate) {
        testing::write_bytes(dir.path() / (name + ".ogg"), testing::encode_ogg(signal, rate));
        tracks.push_back(
            {name, dir.path() / (name + ".ogg"), 0.0, 0, std::filesystem::canonical(dir.path())});
    }
    std::unique_ptr<mixer::Decoder> open(const std::string& track, std::int64_t start) {
        std::string error;
        auto d = mixer::Decoder::open(bank->open(track), start, error);
        EXPECT_TRUE(d) << error;
        return d;
    }

    std::vector<float> play_through(int block, int decode_every);

    testing::TempDir dir;  // first, so it goes last
    std::vector<content::TrackDef> tracks;
    std::unique_ptr<mixer::TrackBank> bank;
    std::vector<float> ref_a;
};

// Everything a voice does that reads decoded frames: a play from the start, one from within the
// track (fading in), one at twice the output's rate (interpolating), a pause and its resume, a
// stop's fade and the end of a track; `decode_every` mixes, a run is decoded ahead (0: never).
std::vector<float> DecodeAheadTest::play_through(int block, int decode_every) {
    Mixer m(OutputFormat{k_rate, 2});
    const SteppedGuard guard;
    m.add("a", open("a", 0), 0);
    m.add("a", open("a", 16538), 16538);
    m.add("fast", open("fast", 0), 0);
    std::vector<float> heard;
    std::vector<float> out(static_cast<std::size_t>(block) * 2);
    const int mixes = 4 * k_rate / block;
    for (int i = 0; i < mixes; ++i) {
        if (decode_every > 0 && i % decode_every == 0) m.decode_ahead(guard);
        if (i == mixes / 4) m.pause_all();
        if (i == mixes / 4 + 3) m.resume_all();
        if (i == mixes / 2) m.stop("fast");
        m.mix(out.data(), block);
        heard.insert(heard.end(), out.begin(), out.end());
    }
    return heard;
}

TEST_F(DecodeAheadTest, every_sample_is_the_same_whoever_decodes_it_and_whenever) {
    for (const int block : {64, 512, 735, 4096}) {
        // Decoded by the mix alone, as the callback would without any run decoded ahead.
        const std::vector<float> by_the_mix = play_through(block, 0);
        for (const int every : {1, 3, 40}) {
            const std::vector<float> ahead = play_through(block, every);
            ASSERT_EQ(ahead.size(), by_the_mix.size());
            const auto differ = std::mismatch(ahead.begin(), ahead.end(), by_the_mix.begin());
            EXPECT_EQ(differ.first, ahead.end())
                << "blocks of " << block << ", decoded ahead every " << every
                << " mixes: first difference at sample " << (differ.first - ahead.begin());
        }
    }
}

TEST_F(DecodeAheadTest, a_play_decoded_ahead_on_the_frame_clock_is_the_track_itself) {
    mixer::VirtualMixerAudio audio(*bank, OutputFormat{k_rate, 1}, true);
    audio.play("a");
    for (int i = 0; i < 80; ++i)
        audio.end_frame();
    const std::vector<float>& heard = audio.output();
    ASSERT_EQ(heard.size(), static_cast<std::size_t>(80 * k_rate / 30));
    for (std::size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], ref_a[i]) << "sample " << i;
}

// The callback comes while a run is being decoded: it mixes what is decoded, then the voice
// waits, and after the run the track goes on from the very next frame.
TEST_F(DecodeAheadTest, a_mix_during_a_run_plays_what_is_decoded_then_waits_for_the_rest) {
    Mixer m(OutputFormat{k_rate, 1});
    m.add("a", open("a", 0), 0);
    std::vector<float> first(100);
    m.mix(first.data(), 100);  // decodes a block of its own: nothing was decoded ahead
    const double decoded_by_the_mix = 1024;

    std::vector<float> during(2000);
    SteppedGuard guard;
    guard.on_first_unlock = [&] { m.mix(during.data(), static_cast<int>(during.size())); };
    m.decode_ahead(guard);
    EXPECT_EQ(m.positions("a"), (std::vector<double>{decoded_by_the_mix}))
        << "stopped where the frames decoded before the run end";
    std::vector<float> after(5000);
    m.mix(after.data(), static_cast<int>(after.size()));

    const auto played = static_cast<std::size_t>(decoded_by_the_mix) - first.size();
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], ref_a[i]) << i;
    for (std::size_t i = 0; i < played; ++i)
        ASSERT_EQ(during[i], ref_a[first.size() + i]) << i;
    for (std::size_t i = played; i < during.size(); ++i)
        ASSERT_EQ(during[i], 0.0F) << i;
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], ref_a[first.size() + played + i]) << i;
}

// A scheduled output adds its voices in the callback, which may come while a run is decoded for
// the oldest voice: a voice past the most there may be ends that one, and the reap frees it.
TEST_F(DecodeAheadTest, a_voice_added_while_a_run_is_decoded_frees_none_until_the_reap) {
    Mixer m(OutputFormat{k_rate, 1});
    m.add("a", open("a", 0), 0);
    SteppedGuard guard;
    guard.on_first_unlock = [&] {
        for (int i = 0; i < 32; ++i)
            m.add("fast", open("fast", 0), 0);
    };
    m.decode_ahead(guard);  // decodes for "a" while the 32 come
    EXPECT_FALSE(m.is_playing("a")) << "the oldest ended";
    EXPECT_EQ(m.voice_count(), 33U) << "and stays until the reap";
    m.reap();
    EXPECT_EQ(m.voice_count(), 32U);
    EXPECT_TRUE(m.is_playing("fast"));
}

}  // namespace
}  // namespace lirik
