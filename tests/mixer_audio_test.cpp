// The mixer on the frame clock, heard sample by sample against a full decode of each track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/mixer/mixer_audio.h"
#include "support/ogg_fixture.h"
#include "support/temp_dir.h"

namespace lirik {
namespace {

namespace fs = std::filesystem;
using mixer::OutputFormat;
using mixer::TrackBank;
using mixer::VirtualMixerAudio;

constexpr int k_rate = 22050;
constexpr int k_per_frame = k_rate / 30;  // 735

// Tracks "a" and "b" (2 s each) at the mixer's rate, "fast" at twice the rate (0.5 s), and
// "broken", which is not audio at all.
class MixerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        add("a", testing::test_signal(k_rate, 2.0, 0.2, 1), k_rate);
        add("b", testing::test_signal(k_rate, 2.0, 0.2, 2), k_rate);
        add("fast", testing::test_signal(2 * k_rate, 0.5, 0.2, 3), 2 * k_rate);
        std::ofstream(dir.path() / "broken.ogg") << "not a track";
        tracks.push_back(
            {"broken", dir.path() / "broken.ogg", 1.0, 0, std::filesystem::canonical(dir.path())});
        bank = std::make_unique<TrackBank>(tracks);
        audio = std::make_unique<VirtualMixerAudio>(*bank, OutputFormat{k_rate, 1}, true);
        ref_a = testing::decode_all(dir.path() / "a.ogg");
        ref_b = testing::decode_all(dir.path() / "b.ogg");
        // The cases index the references unchecked.
        ASSERT_EQ(ref_a.size(), static_cast<std::size_t>(2 * k_rate));
        ASSERT_EQ(ref_b.size(), static_cast<std::size_t>(2 * k_rate));
    }

    void add(const std::string& name, const std::vector<float>& signal, int rate) {
        testing::write_bytes(dir.path() / (name + ".ogg"), testing::encode_ogg(signal, rate));
        tracks.push_back(
            {name, dir.path() / (name + ".ogg"), 0.0, 0, std::filesystem::canonical(dir.path())});
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            audio->end_frame();
    }
    float out(std::int64_t i) const { return audio->output().at(static_cast<std::size_t>(i)); }
    int fade() const { return static_cast<int>(std::lround(k_rate * 0.004)); }

    testing::TempDir dir;  // first, so it goes last
    std::vector<content::TrackDef> tracks;
    std::unique_ptr<TrackBank> bank;
    std::unique_ptr<VirtualMixerAudio> audio;
    std::vector<float> ref_a, ref_b;
};

TEST_F(MixerTest, mixes_exactly_a_thirtieth_of_a_second_a_frame) {
    frames(3);
    EXPECT_EQ(audio->frames_mixed(), 3 * k_per_frame);
    EXPECT_EQ(audio->output().size(), static_cast<std::size_t>(3 * k_per_frame));
}

TEST_F(MixerTest, a_play_from_the_start_is_the_track_itself_sample_for_sample) {
    audio->play("a");
    frames(30);
    ASSERT_GE(ref_a.size(), static_cast<std::size_t>(30 * k_per_frame));
    for (std::int64_t i = 0; i < 30 * k_per_frame; ++i)
        ASSERT_FLOAT_EQ(out(i), ref_a[static_cast<std::size_t>(i)]) << "sample " << i;
}

TEST_F(MixerTest, a_play_starts_at_the_start_position_to_the_sample_and_fades_in) {
    audio->set_start_position("a", 0.75);  // frame 16537.5 rounds to 16538
    audio->play("a");
    frames(6);
    const std::int64_t start = 16538;
    EXPECT_NEAR(out(0), 0.0F, 1e-6);
    for (std::int64_t i = fade(); i < 6 * k_per_frame; ++i)
        ASSERT_FLOAT_EQ(out(i), ref_a[static_cast<std::size_t>(start + i)]) << "sample " << i;
    for (std::int64_t i = 0; i < fade(); ++i)
        ASSERT_LE(std::abs(out(i)), std::abs(ref_a[static_cast<std::size_t>(start + i)]) + 1e-6);
}

TEST_F(MixerTest, a_start_position_set_later_does_not_move_a_playing_voice) {
    audio->play("a");
    frames(1);
    audio->set_start_position("a", 1.0);
    frames(1);
    for (std::int64_t i = k_per_frame; i < 2 * k_per_frame; ++i)
        ASSERT_FLOAT_EQ(out(i), ref_a[static_cast<std::size_t>(i)]);
    EXPECT_DOUBLE_EQ(audio->start_position("a"), 1.0);
}

// The resynchroniser sets every track in one order each frame; other orders, repeats and
// tracks never set must read back what was set last, or 0.
TEST_F(MixerTest, each_track_keeps_the_start_position_set_last_whatever_the_order) {
    struct Set {
        const char* track;
        double seconds;
    };
    const std::vector<std::vector<Set>> rounds = {
        {{"a", 0.5}, {"b", 0.25}, {"fast", 0.125}},
        {{"a", 0.75}, {"b", 0.5}, {"fast", 0.25}},
        {{"fast", 1.0}, {"a", 1.25}},
        {{"b", 1.5}, {"b", 1.75}, {"a", 0.0}},
    };
    std::map<std::string, double> expected;
    for (const auto& round : rounds) {
        for (const Set& set : round) {
            audio->set_start_position(set.track, set.seconds);
            expected[set.track] = set.seconds;
        }
        for (const char* track : {"a", "b", "fast", "broken", "unknown"})
            EXPECT_DOUBLE_EQ(audio->start_position(track),
                             expected.contains(track) ? expected[track] : 0.0)
                << track;
    }
    audio->set_start_position("b", 0.5);
    audio->play("b");
    frames(2);
    for (std::int64_t i = fade(); i < 2 * k_per_frame; ++i)
        ASSERT_FLOAT_EQ(out(i), ref_b[static_cast<std::size_t>(k_rate / 2 + i)]) << "sample " << i;
}

TEST_F(MixerTest, voices_sum_and_stopping_a_track_stops_every_voice_of_it_with_a_fade) {
    audio->play("a");
    audio->set_start_position("a", 0.5);
    audio->play("a");
    audio->play("b");
    frames(2);
    const std::int64_t second = k_rate / 2;
    for (std::int64_t i = fade(); i < 2 * k_per_frame; ++i) {
        const auto u = static_cast<std::size_t>(i);
        ASSERT_NEAR(out(i), ref_a[u] + ref_a[u + second] + ref_b[u], 1e-5) << "sample " << i;
    }

    audio->stop("a");
    EXPECT_FALSE(audio->is_playing("a"));
    EXPECT_TRUE(audio->is_playing("b"));
    frames(2);
    const std::int64_t cut = 2 * k_per_frame;
    // The stopped voices fade out over a few milliseconds, then only b is heard.
    const auto u = static_cast<std::size_t>(cut);
    EXPECT_NEAR(out(cut), ref_a[u] + ref_a[u + second] + ref_b[u], 1e-5);
    for (std::int64_t i = cut + fade(); i < 4 * k_per_frame; ++i)
        ASSERT_FLOAT_EQ(out(i), ref_b[static_cast<std::size_t>(i)]) << "sample " << i;
}

TEST_F(MixerTest, stop_all_silences_everything_after_the_fade) {
    audio->play("a");
    audio->play("b");
    frames(1);
    audio->stop_all();
    EXPECT_FALSE(audio->is_playing("a"));
    EXPECT_FALSE(audio->is_playing("b"));
    frames(1);
    for (std::int64_t i = k_per_frame + fade(); i < 2 * k_per_frame; ++i)
        ASSERT_EQ(out(i), 0.0F);
}

TEST_F(MixerTest, a_paused_voice_counts_as_playing_holds_its_place_and_goes_on_after_resume) {
    audio->play("a");
    frames(10);
    audio->pause_all();
    frames(300);  // far past the track's length
    EXPECT_TRUE(audio->is_playing("a"));
    for (std::int64_t i = 10 * k_per_frame + fade(); i < 310 * k_per_frame; ++i)
        ASSERT_EQ(out(i), 0.0F);

    audio->resume_all();
    frames(2);
    // The pause faded out over the track past where it began; the resume fades in from there.
    const std::int64_t resumed = 310 * k_per_frame;
    const std::int64_t at = 10 * k_per_frame;
    for (std::int64_t j = 0; j < 2 * k_per_frame; ++j) {
        const float gain = std::min(1.0F, static_cast<float>(j + 1) / static_cast<float>(fade()));
        ASSERT_FLOAT_EQ(out(resumed + j), ref_a[static_cast<std::size_t>(at + j)] * gain) << j;
    }
}

// A device mixes in blocks of its own size, so a resume may come before the pause's fade is
// through; wherever it comes, the track goes on from the sample where the pause began.
TEST_F(MixerTest, a_resume_goes_back_to_where_the_pause_began_however_far_the_fade_got) {
    struct Case {
        int block;         // frames a mix call asks for
        int paused_mixes;  // mix calls while paused
    };
    const Case cases[] = {{16, 1}, {16, 3}, {64, 1}, {735, 1}, {735, 20}, {1, 500}};
    for (const Case& c : cases) {
        mixer::Mixer m(OutputFormat{k_rate, 1});
        std::string error;
        m.add("a", mixer::Decoder::open(bank->open("a"), 0, error), 0);
        std::vector<float> block(static_cast<std::size_t>(c.block));
        for (int i = 0; i < 7; ++i)
            m.mix(block.data(), c.block);
        const double paused_at = m.positions("a").at(0);
        ASSERT_EQ(paused_at, 7.0 * c.block);
        m.pause_all();
        for (int i = 0; i < c.paused_mixes; ++i)
            m.mix(block.data(), c.block);
        m.resume_all();
        m.mix(block.data(), c.block);
        EXPECT_EQ(m.positions("a"), (std::vector<double>{paused_at + c.block}))
            << "blocks of " << c.block << ", " << c.paused_mixes << " paused";
    }
}

TEST_F(MixerTest,
       a_pause_just_before_the_end_keeps_the_track_playing_and_the_resume_plays_its_rest) {
    mixer::Mixer m(OutputFormat{k_rate, 1});
    std::string error;
    m.add("a", mixer::Decoder::open(bank->open("a"), 0, error), 0);
    const auto length = static_cast<int>(ref_a.size());
    const int rest = fade() / 2;  // the fade-out runs into the end
    std::vector<float> block(static_cast<std::size_t>(length));
    m.mix(block.data(), length - rest);
    m.pause_all();
    m.mix(block.data(), 4 * fade());
    m.reap();
    EXPECT_TRUE(m.is_playing("a")) << "a paused track plays";
    m.resume_all();
    m.mix(block.data(), rest - 1);
    EXPECT_TRUE(m.is_playing("a"));
    m.mix(block.data(), 1);
    EXPECT_FALSE(m.is_playing("a")) << "ends with its last frame";
}

TEST_F(MixerTest, a_voice_plays_for_exactly_its_length) {
    const auto length = static_cast<std::int64_t>(ref_a.size());
    audio->play("a");
    const int whole = static_cast<int>(length / k_per_frame);
    frames(whole - 1);
    EXPECT_TRUE(audio->is_playing("a"));
    frames(1);
    EXPECT_EQ(audio->is_playing("a"), length > whole * k_per_frame);
    frames(1);
    EXPECT_FALSE(audio->is_playing("a"));
    for (std::int64_t i = length; i < audio->frames_mixed(); ++i)
        ASSERT_EQ(out(i), 0.0F);
}

TEST_F(MixerTest, a_track_at_another_rate_keeps_its_duration) {
    audio->play("fast");  // 0.5 s at twice the mixer's rate: 15 frames
    frames(14);
    EXPECT_TRUE(audio->is_playing("fast"));
    frames(2);
    EXPECT_FALSE(audio->is_playing("fast"));
}

TEST_F(MixerTest, a_track_that_cannot_be_decoded_or_is_unknown_plays_nothing) {
    audio->play("broken");
    audio->play("nowhere");
    EXPECT_FALSE(audio->is_playing("broken"));
    EXPECT_FALSE(audio->is_playing("nowhere"));
    frames(1);
    for (std::int64_t i = 0; i < k_per_frame; ++i)
        ASSERT_EQ(out(i), 0.0F);
}

// A track of the test's own folder, as the pack lists it and as the loader opens it.
content::TrackDef track_in(const testing::TempDir& dir, const std::string& name,
                           const fs::path& file) {
    return {name, file, 1.0, 0, fs::canonical(dir.path())};
}

content::PackFile opened(const testing::TempDir& dir, const fs::path& file) {
    return content::PackFile::open(file, fs::canonical(dir.path()));
}

// Both sides of the whole track as the decoder gives them, a mono link heard on both.
std::vector<float> decode_sides(const fs::path& file) {
    std::vector<float> out;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return out;
    float** pcm = nullptr;
    int link = 0;
    long n = 0;
    while ((n = ov_read_float(&vf, &pcm, 4096, &link)) > 0) {
        const int right = ov_info(&vf, link)->channels > 1 ? 1 : 0;
        for (long i = 0; i < n; ++i) {
            out.push_back(pcm[0][i]);
            out.push_back(pcm[right][i]);
        }
    }
    ov_clear(&vf);
    return out;
}

// The mixer once took the channel count of a chained track from its first link: a mono link
// after a stereo one read a second plane that is not there.
TEST(MixerOnChainedTracks, plays_each_link_at_its_own_channel_count) {
    const struct { int first, second; } cases[] = {{2, 1}, {1, 2}, {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " channels, then " + std::to_string(c.second));
        const testing::TempDir dir;
        auto planes = [](int channels, double seconds, std::uint32_t seed) {
            std::vector<std::vector<float>> out;
            for (int ch = 0; ch < channels; ++ch)
                out.push_back(testing::test_signal(k_rate, seconds, 0.2, seed + ch));
            return out;
        };
        const fs::path file = dir.path() / "chain.ogg";
        testing::write_bytes(
            file, testing::chain(testing::encode_ogg(planes(c.first, 1.0, 1), k_rate, 1),
                                 testing::encode_ogg(planes(c.second, 1.0, 5), k_rate, 2)));
        // Both links, two sides a frame. (Decoded straight after libvorbisfile's open, a first
        // link of a single page of sound is skipped: the links here are longer.)
        const std::vector<float> expected = decode_sides(file);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(4 * k_rate));
        const std::vector<content::TrackDef> tracks{track_in(dir, "chain", file)};
        TrackBank bank(tracks);
        VirtualMixerAudio audio(bank, OutputFormat{k_rate, 2}, true);
        audio.play("chain");
        for (int frame = 0; frame < 70; ++frame)
            audio.end_frame();
        EXPECT_FALSE(audio.is_playing("chain"));
        ASSERT_GE(audio.output().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(audio.output()[i], expected[i]) << "frame " << i / 2 << ", side " << i % 2;
    }
}

// Every channel of the whole track as the decoder gives it, plane by plane.
std::vector<std::vector<float>> decode_planes(const fs::path& file) {
    std::vector<std::vector<float>> out;
    OggVorbis_File vf;
    if (ov_fopen(file.c_str(), &vf) != 0) return out;
    out.resize(static_cast<std::size_t>(ov_info(&vf, 0)->channels));
    float** pcm = nullptr;
    int link = 0;
    long n = 0;
    while ((n = ov_read_float(&vf, &pcm, 4096, &link)) > 0)
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c].insert(out[c].end(), pcm[c], pcm[c] + n);
    ov_clear(&vf);
    return out;
}

// The mixer once took planes 0 and 1 of any track as its left and right: a track of three
// channels (left, centre, right) was heard with its centre on the right and its right gone.
// Centre and surrounds come in at -3 dB, the low frequencies stay out, and a loud track is held
// within the output's range.
TEST(MixerOnManyChannels, each_channel_is_heard_on_its_own_side) {
    constexpr float k = 0.70710678F;
    const struct {
        const char* name;
        double amplitude;
        std::vector<std::pair<float, float>> sides;  // each channel's share of left and right
    } cases[] = {
        {"left, centre, right", 0.2, {{1, 0}, {k, k}, {0, 1}}},
        {"four corners", 0.2, {{1, 0}, {0, 1}, {k, 0}, {0, k}}},
        {"5.1", 0.2, {{1, 0}, {k, k}, {0, 1}, {k, 0}, {0, k}, {0, 0}}},
        {"5.1, loud", 0.9, {{1, 0}, {k, k}, {0, 1}, {k, 0}, {0, k}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::TempDir dir;
        std::vector<std::vector<float>> planes;
        for (std::size_t ch = 0; ch < c.sides.size(); ++ch)
            planes.push_back(testing::test_signal(k_rate, 0.5, c.amplitude,
                                                  static_cast<std::uint32_t>(11 + ch)));
        const fs::path file = dir.path() / "many.ogg";
        testing::write_bytes(file, testing::encode_ogg(planes, k_rate));
        const auto decoded = decode_planes(file);
        ASSERT_EQ(decoded.size(), c.sides.size());
        const std::vector<content::TrackDef> tracks{track_in(dir, "many", file)};
        TrackBank bank(tracks);
        VirtualMixerAudio audio(bank, OutputFormat{k_rate, 2}, true);
        audio.play("many");
        for (int frame = 0; frame < 20; ++frame)
            audio.end_frame();
        const std::size_t length = decoded[0].size();
        ASSERT_GE(audio.output().size(), 2 * length);
        bool clipped = false;
        for (std::size_t i = 0; i < length; ++i) {
            float l = 0, r = 0;
            for (std::size_t ch = 0; ch < decoded.size(); ++ch) {
                l += decoded[ch][i] * c.sides[ch].first;
                r += decoded[ch][i] * c.sides[ch].second;
            }
            clipped = clipped || std::abs(l) > 1 || std::abs(r) > 1;
            ASSERT_NEAR(audio.output()[2 * i], std::clamp(l, -1.0F, 1.0F), 1e-5) << "frame " << i;
            ASSERT_NEAR(audio.output()[2 * i + 1], std::clamp(r, -1.0F, 1.0F), 1e-5)
                << "frame " << i;
        }
        if (c.amplitude > 0.5) {
            EXPECT_TRUE(clipped) << "the loud case reaches past the range";
        }
    }
}

// Straight after libvorbisfile's open, the decoding of a chain whose first link holds a single
// page of sound begins at the second link; the decoder seeks to the first frame before it plays.
TEST(MixerOnChainedTracks, a_chain_whose_first_link_is_one_page_plays_from_its_first_frame) {
    const testing::TempDir dir;
    const fs::path file = dir.path() / "short_first.ogg";
    const std::vector<float> first = testing::test_signal(k_rate, 0.3, 0.2, 1);
    const std::vector<float> second = testing::test_signal(k_rate, 1.0, 0.2, 2);
    testing::write_bytes(file, testing::chain(testing::encode_ogg({first, first}, k_rate, 1),
                                              testing::encode_ogg({second}, k_rate, 2)));
    std::string error;
    auto decoder = mixer::Decoder::open(opened(dir, file), 0, error);
    ASSERT_TRUE(decoder) << error;
    float** planes = nullptr;
    int channels = 0;
    std::int64_t frames = decoder->read(planes, channels, 4096);
    EXPECT_EQ(channels, 2) << "the first read is of the stereo first link";
    while (const int n = decoder->read(planes, channels, 4096))
        frames += n;
    EXPECT_EQ(frames, static_cast<std::int64_t>(first.size() + second.size()));
    EXPECT_EQ(decoder->format().frames, frames);
}

// Found by the fuzzer of the decoder and the mixer: a later link whose codebooks make no whole
// code has a header that reads, but no decoder can be built from it. The failed start left the
// decoder half made, and what came after it divided by zero inside the decoder: a read after a
// pause whose fade had run into the link, or a replay's seek across the link's start, which
// fails inside and still reports success. Such a track is refused at every open now.
TEST(MixerOnChainedTracks, a_track_with_a_link_that_cannot_be_decoded_is_refused_and_not_played) {
    const testing::TempDir dir;
    const fs::path file = dir.path() / "broken.ogg";
    const std::vector<float> first = testing::test_signal(k_rate, 1.0, 0.2, 1);
    testing::write_bytes(
        file, testing::chain(testing::encode_ogg({first, first}, k_rate, 1),
                             testing::encode_ogg({first}, k_rate, 2, testing::break_book_19)));
    const auto link_2 = static_cast<std::int64_t>(first.size());
    for (const std::int64_t start : {std::int64_t{0}, link_2 - 10, link_2}) {
        std::string error;
        EXPECT_FALSE(mixer::Decoder::open(opened(dir, file), start, error))
            << "from frame " << start;
        EXPECT_EQ(error, "cannot be decoded from link 2 on");
    }
    const std::vector<content::TrackDef> tracks{track_in(dir, "broken", file)};
    TrackBank bank(tracks);
    VirtualMixerAudio audio(bank, OutputFormat{k_rate, 2}, true);
    audio.set_start_position("broken", 0.99);
    audio.play("broken");
    EXPECT_FALSE(audio.is_playing("broken"));
    audio.pause_all();
    audio.end_frame();
    audio.resume_all();
    audio.end_frame();
    for (const float v : audio.output())
        ASSERT_EQ(v, 0.0F);
}

// Found by the track probe's fuzzer: bytes that are no page, around pages of two links out of
// order, led the decoder's framing to move a buffer of negative length. The track probe now
// refuses a file whose pages do not follow one another before the decoder reads any of it. The
// file is that finding made small by the fuzzer; it came from a seed encoded here.
TEST(MixerOnChainedTracks, a_file_of_damaged_pages_is_refused_before_anything_decodes_it) {
    const fs::path data = fs::canonical(fs::path(LIRIK_TEST_DATA_DIR) / "fuzz");
    std::string error;
    EXPECT_FALSE(mixer::Decoder::open(
        content::PackFile::open(data / "track_probe_damaged_pages.ogg", data), 0, error));
    EXPECT_EQ(error, "has 7 bytes before its first page");
}

// A page plays a track while it arrives: its file then holds whole pages from the start, not
// yet the stream's last. Such a file is refused as cut short, unless the bank's tracks are
// arriving; then it plays to the end of its last whole page.
TEST(MixerOnArrivingTracks, a_file_cut_after_a_whole_page_plays_only_where_tracks_arrive) {
    testing::TempDir dir;
    const auto whole = testing::encode_ogg(testing::test_signal(k_rate, 4.0, 0.2, 3), k_rate);
    // The pages that start in the first half of the bytes.
    std::size_t cut = 0;
    for (std::size_t at = 0; at + 27 <= whole.size() && at < whole.size() / 2;) {
        std::size_t size = 27 + whole[at + 26];
        for (int i = 0; i < whole[at + 26]; ++i)
            size += whole[at + 27 + static_cast<std::size_t>(i)];
        at += size;
        cut = at;
    }
    testing::write_bytes(
        dir.path() / "t.ogg",
        std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    const std::vector<content::TrackDef> tracks{
        {"t", dir.path() / "t.ogg", 0.0, 0, fs::canonical(dir.path())}};
    struct Case {
        mixer::Extent extent;
        bool plays;
    };
    for (const Case c : {Case{mixer::Extent::whole, false}, Case{mixer::Extent::arriving, true}}) {
        TrackBank bank(tracks, c.extent);
        VirtualMixerAudio audio(bank, OutputFormat{k_rate, 1}, true);
        audio.play("t");
        EXPECT_EQ(audio.is_playing("t"), c.plays);
        if (!c.plays) continue;
        int frames = 0;
        while (audio.is_playing("t") && frames < 4 * 30) {
            audio.end_frame();
            ++frames;
        }
        // About half the track, ending where its bytes do.
        EXPECT_GT(frames, 30);
        EXPECT_LT(frames, 3 * 30);
    }
}

}  // namespace
}  // namespace lirik
