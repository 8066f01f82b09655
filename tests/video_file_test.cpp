/*
 * Writes short clips through VideoFile and reads them back with read_video to see that pictures
 * and sound survive encoding. picture() and bursts() make input whose position in time can be
 * measured, and bar_at() and rises() recover that position from the decoded result, so the checks
 * tolerate lossy codecs. The remaining tests look at the folder around the output: a refused open
 * leaves nothing behind, and a writer dropped before finish() leaves an older file of the same
 * name as it was.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "platform/video/video_file.h"
#include "runtime/layout.h"
#include "support/temp_dir.h"
#include "support/video_reader.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

constexpr int k_w = 160;
constexpr int k_h = 96;
// The bar moves 3 columns a frame, so frame 44 has it at columns 132 to 135, still inside the 160.
// More frames or a narrower picture could push it off the edge, and bar_at() would have nothing to
// find.
constexpr int k_frames = 45;  // 1.5 s
constexpr int k_rate = 22050;

// Frame n: a dark picture with a white bar at x = 3n, so a dropped, doubled or reordered
// picture shows as a bar in the wrong place.
std::vector<std::uint8_t> picture(int n) {
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(k_w * k_h * 4));
    for (int y = 0; y < k_h; ++y)
        for (int x = 0; x < k_w; ++x) {
            std::uint8_t* p = &bgra[static_cast<std::size_t>((y * k_w + x) * 4)];
            const bool bar = x >= 3 * n && x < 3 * n + 4;
            p[0] = bar ? 255 : 60;  // B
            p[1] = bar ? 255 : 30;  // G
            p[2] = bar ? 255 : 20;  // R
            p[3] = 255;
        }
    return bgra;
}

// The column where the decoded picture's bar is brightest.
int bar_at(const std::vector<std::uint8_t>& rgb) {
    // Sums the green byte of each column over the full height, so coding noise in single pixels
    // averages out. On a tie the leftmost column wins, and an evenly black picture gives 0, not
    // -1.
    int best = -1;
    double brightest = -1;
    for (int x = 0; x < k_w; ++x) {
        double sum = 0;
        for (int y = 0; y < k_h; ++y)
            sum += rgb[static_cast<std::size_t>((y * k_w + x) * 3 + 1)];
        if (sum > brightest) {
            brightest = sum;
            best = x;
        }
    }
    return best;
}

// Silence with a short 1 kHz burst at each of `at` (seconds).
std::vector<float> bursts(const std::vector<double>& at, int samples) {
    std::vector<float> out(static_cast<std::size_t>(samples), 0.0F);
    for (double t : at) {
        const auto start = static_cast<std::size_t>(std::lround(t * k_rate));
        // A burst lasts 22050 / 50 = 441 samples, 20 ms; one that starts too near the end is cut
        // off there.
        for (std::size_t i = 0; i < k_rate / 50 && start + i < out.size(); ++i)
            out[start + i] = static_cast<float>(
                0.8 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / k_rate));
    }
    return out;
}

// Seconds at which the sound first rises out of silence, again after each quiet stretch.
std::vector<double> rises(const std::vector<float>& sound, int rate) {
    std::vector<double> out;
    // Starting with a full second of quiet lets a sound at the very first sample count as a rise.
    long quiet = rate;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if (std::fabs(sound[i]) > 0.3F) {
            // The sine dips under the threshold twice in each cycle, so a new rise needs more than
            // a tenth of a second of quiet before it. The bursts at 0.5 s and 1.0 s have about
            // 0.48 s between them and count as two.
            if (quiet > rate / 10) out.push_back(static_cast<double>(i) / rate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

struct Written {
    const char* name;
    const char* video_codec;
    const char* audio_codec;
};

TEST(VideoFile, holds_every_picture_in_order_and_the_sound_in_time_in_mp4_and_webm) {
    const std::vector<double> burst_times{0.5, 1.0};
    for (const Written& w :
         {Written{"clip.mp4", "h264", "aac"}, Written{"clip.webm", "vp9", "opus"}}) {
        SCOPED_TRACE(w.name);
        // A folder for each container, so the count of files below sees one clip's output alone.
        TempDir dir;
        const fs::path file = dir.path() / w.name;
        video::VideoSettings settings;
        settings.width = k_w;
        settings.height = k_h;
        settings.fps = k_frames_per_second;
        settings.sample_rate = k_rate;
        std::string error;
        auto out = video::VideoFile::open(file, settings, error);
        ASSERT_TRUE(out) << error;
        const std::vector<float> sound = bursts(burst_times, k_frames * k_rate / 30);
        // 22050 / 30 = 735 with no remainder, so 45 blocks add up to exactly the 33075 samples of
        // `sound`. A rate that 30 does not divide would leave samples unfed.
        const std::size_t per_frame = k_rate / 30;
        for (int n = 0; n < k_frames; ++n) {
            const auto pixels = picture(n);
            ASSERT_TRUE(out->add_frame(pixels.data(), k_w * 4).ok());
            const std::span<const float> block(sound.data() + n * per_frame, per_frame);
            ASSERT_TRUE(out->add_audio(block).ok());
        }
        EXPECT_FALSE(fs::exists(file)) << "the file gets its name when it is finished";
        const video::Status finished = out->finish();
        ASSERT_TRUE(finished.ok()) << finished.error;
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no temporary left";

        std::set<long> all;
        for (long n = 0; n < k_frames; ++n)
            all.insert(n);
        const auto read = read_video(file, all, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->video_codec, w.video_codec);
        EXPECT_EQ(read->audio_codec, w.audio_codec);
        EXPECT_EQ(read->width, k_w);
        EXPECT_EQ(read->height, k_h);
        EXPECT_EQ(read->frames, k_frames);
        // 44 steps of a thirtieth of a second, about 1.467 s, taken as a difference so that a file
        // whose first picture is not at zero still passes.
        EXPECT_NEAR(read->last_picture - read->first_picture, (k_frames - 1) / 30.0, 0.001);
        EXPECT_NEAR(read->duration, 1.5, 0.03);
        // The bar covers columns 3n to 3n + 3, so its middle is 3n + 1.5, and the tolerance of 2
        // accepts any of those four columns as the brightest.
        for (const auto& [n, rgb] : read->pictures)
            EXPECT_NEAR(bar_at(rgb), 3 * n + 1.5, 2) << "frame " << n;
        // All the sound, and at most one codec frame of padding after it.
        const double heard_seconds = static_cast<double>(read->sound.size()) / read->sample_rate;
        EXPECT_GE(heard_seconds, 1.5 - 0.001);
        EXPECT_LE(heard_seconds, 1.5 + 1024.0 / k_rate);
        // Each burst where it was given, measured from the first picture as a player shows it.
        const std::vector<double> heard = rises(read->sound, read->sample_rate);
        // Must stop the test on a mismatch, since the loop below indexes burst_times by the count
        // of rises heard.
        ASSERT_EQ(heard.size(), burst_times.size());
        for (std::size_t i = 0; i < heard.size(); ++i)
            EXPECT_NEAR(heard[i] + read->sound_start - read->first_picture, burst_times[i], 0.003)
                << "burst " << i;
    }
}

TEST(VideoFile, refuses_to_open_with_a_message_naming_the_file_and_leaves_nothing) {
    TempDir dir;
    struct Case {
        const char* what;
        fs::path file;
        std::string video_encoder;
        std::string audio_encoder;
        int width;
        const char* message;
    };
    const std::vector<Case> cases{
        {"no such folder", dir.path() / "missing" / "out.mp4", "", "", k_w, "cannot write"},
        {"a folder", dir.path(), "", "", k_w, "is a folder"},
        {"no video encoder", dir.path() / "out.mp4", "no-such-encoder", "", k_w,
         "no video encoder no-such-encoder"},
        {"no audio encoder", dir.path() / "out.webm", "", "no-such-encoder", k_w,
         "no audio encoder no-such-encoder for WebM"},
        {"odd width", dir.path() / "out.mp4", "", "", k_w + 1, "even"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        video::VideoSettings settings;
        settings.width = c.width;
        settings.height = k_h;
        settings.fps = k_frames_per_second;
        settings.video_encoder = c.video_encoder;
        settings.audio_encoder = c.audio_encoder;
        std::string error;
        EXPECT_FALSE(video::VideoFile::open(c.file, settings, error));
        // The path followed by a colon has to appear in the message, whichever check refused the
        // file.
        EXPECT_NE(error.find(c.file.string() + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Checked once after all the cases, which share the folder: neither the missing subfolder nor
    // a partial output may have been created by any of them.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(VideoFile, dropped_before_it_is_finished_leaves_no_file_and_keeps_an_older_one) {
    TempDir dir;
    const fs::path file = dir.path() / "out.mp4";
    // The stream is a temporary object, so the text is flushed and the file closed before the
    // writer opens the same path.
    std::ofstream(file) << "older";
    video::VideoSettings settings;
    settings.width = k_w;
    settings.height = k_h;
    settings.fps = k_frames_per_second;
    std::string error;
    {
        // `out` lives in this inner block so that its destructor runs, with no call to finish(),
        // before the folder is counted again.
        auto out = video::VideoFile::open(file, settings, error);
        ASSERT_TRUE(out) << error;
        const auto pixels = picture(0);
        for (int n = 0; n < 10; ++n)
            ASSERT_TRUE(out->add_frame(pixels.data(), k_w * 4).ok());
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2)
            << "a temporary beside it";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "the older file alone";
    std::ifstream in(file);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "older");
}

}  // namespace
}  // namespace lirik::testing
