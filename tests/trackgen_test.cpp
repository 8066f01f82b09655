// The track generator, heard from outside: it runs on a small pack, and the tests decode what
// it wrote and listen for a mark at each cue of the pointer that the slot shows.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/pack_files.h"

namespace lirik {
namespace {

namespace fs = std::filesystem;
using content::pack_testing::read_bytes;
using content::pack_testing::TempDir;
using content::pack_testing::write_bytes;

const fs::path k_trackgen = fs::path(LIRIK_TOOLS_DIR) / "trackgen" / "trackgen";

struct Audio {
    std::vector<float> samples;
    int rate = 0;
};

Audio decode(const fs::path& file) {
    Audio audio;
    OggVorbis_File vf{};
    if (ov_fopen(file.c_str(), &vf) != 0) return audio;
    audio.rate = static_cast<int>(ov_info(&vf, -1)->rate);
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&vf, &pcm, 4096, &section);
        if (got <= 0) break;
        audio.samples.insert(audio.samples.end(), pcm[0], pcm[0] + got);
    }
    ov_clear(&vf);
    return audio;
}

double seconds(const Audio& audio) {
    return static_cast<double>(audio.samples.size()) / audio.rate;
}

// Magnitudes from about 500 Hz to 6 kHz of the 512 samples from `t` on, Hann-windowed.
std::vector<double> spectrum(const Audio& audio, double t) {
    constexpr int k_frame = 512;
    const auto start = static_cast<std::size_t>(std::max(0.0, t * audio.rate));
    std::vector<double> mags;
    for (int k = 12; k <= 140; ++k) {
        std::complex<double> sum = 0.0;
        for (int n = 0; n < k_frame; ++n) {
            const std::size_t at = start + static_cast<std::size_t>(n);
            const double v = at < audio.samples.size() ? audio.samples[at] : 0.0;
            const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / k_frame);
            sum += v * window * std::polar(1.0, -2.0 * std::numbers::pi * k * n / k_frame);
        }
        mags.push_back(std::abs(sum));
    }
    return mags;
}

// How much new sound starts at `t`: what the 23 ms after it add to the 23 ms before it,
// relative to those. A mark brings new partials; the bed changes slowly.
double rise_at(const Audio& audio, double t) {
    const auto before = spectrum(audio, t - 0.0245);
    const auto after = spectrum(audio, t);
    double added = 0.0;
    double total = 0.0;
    for (std::size_t k = 0; k < before.size(); ++k) {
        added += std::max(0.0, after[k] - before[k]);
        total += before[k];
    }
    return added / (total + 1.0);
}

// Line cues on slots 1 and 18, word cues on 21, caption windows on 26 (which shares slot 18's
// track and must not add marks to it) and 27.
void write_fixture(const fs::path& pack) {
    fs::create_directories(pack);
    content::pack_testing::copy_pack(content::pack_testing::k_tiny_pack, pack, false);
    fs::remove_all(pack / "slots");
    write_bytes(pack / "slots/01/line_cues.tsv", "1.5\n3.25\n6.04\n6.41\n");
    write_bytes(pack / "slots/18/line_cues.tsv", "2\n4.5\n");
    write_bytes(pack / "slots/21/word_cues.tsv",
                "0.8\t100\t86\n1.2\t200\t86\n1.46\t300\t86\n2.1\t120\t166\n2.6\t220\t166\n"
                "5\t300\t166\n");
    write_bytes(pack / "slots/26/captions.tsv", "3-9.5\tsatu\n");
    write_bytes(pack / "slots/27/captions.tsv", "1-2 5.5-7\tsatu#dua\n");
    write_bytes(pack / "tracks.tsv",
                "sound10\tsound10.ogg\nsound27\tsound27.ogg\nsound28\tsound28.ogg\n"
                "sound32\tsound32.ogg\n");
}

// Runs the generator, its output going to `log`; true when it succeeds.
bool run_trackgen(const fs::path& pack, const fs::path& out, const fs::path& log) {
    std::string command;
    for (const fs::path& part : {k_trackgen, pack, out}) {
        command.append(" \"").append(part.string()).append("\"");
    }
    command.append(" > \"").append(log.string()).append("\" 2>&1");
    return std::system(command.c_str()) == 0;
}

class TrackGenerator : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_dir = std::make_unique<TempDir>();
        write_fixture(s_dir->path() / "pack");
        s_ran = run_trackgen(s_dir->path() / "pack", s_dir->path() / "pack" / "tracks",
                             s_dir->path() / "log");
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override { ASSERT_TRUE(s_ran) << read_bytes(s_dir->path() / "log"); }

    static fs::path pack() { return s_dir->path() / "pack"; }
    static fs::path track(const std::string& name) {
        return s_dir->path() / "pack" / "tracks" / (name + ".ogg");
    }

    static inline std::unique_ptr<TempDir> s_dir;
    static inline bool s_ran = false;
};

struct Expected {
    std::string track;
    std::vector<double> marks;
    double last_time;  // the latest time any table of the track reaches
};

const std::vector<Expected> k_expected{
    {"sound10", {1.5, 3.25, 6.04, 6.41}, 6.41},
    {"sound27", {2.0, 4.5}, 9.5},
    {"sound28", {1.0, 5.5}, 7.0},
    {"sound32", {0.8, 1.2, 1.46, 2.1, 2.6, 5.0}, 5.0},
};

TEST_F(TrackGenerator, sounds_a_mark_at_each_cue_and_nowhere_else) {
    for (const auto& expected : k_expected) {
        SCOPED_TRACE(expected.track);
        const Audio audio = decode(track(expected.track));
        ASSERT_GT(audio.rate, 0);
        for (const double t : expected.marks) {
            EXPECT_GT(rise_at(audio, t), 5.0) << "no mark at " << t << " s";
        }
        // Away from every cue the bed stays smooth; the ending fades, so stop before it.
        for (double t = 0.5; t < seconds(audio) - 4.0; t += 0.05) {
            const bool near_a_cue = std::any_of(expected.marks.begin(), expected.marks.end(),
                                                [t](double m) { return std::abs(m - t) < 0.25; });
            if (!near_a_cue) {
                EXPECT_LT(rise_at(audio, t), 2.5) << "a mark at " << t << " s";
            }
        }
    }
}

TEST_F(TrackGenerator, makes_each_track_outlast_its_tables_by_a_short_ending) {
    for (const auto& expected : k_expected) {
        SCOPED_TRACE(expected.track);
        const double length = seconds(decode(track(expected.track)));
        EXPECT_GT(length, expected.last_time + 3.0);
        EXPECT_LT(length, std::max(expected.last_time + 8.0, 10.5));
    }
}

TEST_F(TrackGenerator, writes_the_same_bytes_on_a_second_run) {
    const TempDir again;
    ASSERT_TRUE(
        run_trackgen(s_dir->path() / "pack", again.path() / "tracks", again.path() / "log"));
    for (const auto& expected : k_expected) {
        const std::string file = expected.track + ".ogg";
        EXPECT_EQ(read_bytes(again.path() / "tracks" / file), read_bytes(track(expected.track)))
            << file;
    }
}

// Every preset's build writes the same tracks folder, so runs meet there.

// The files a tracks folder holds, its lock left out.
std::vector<std::string> folder_names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename() != ".lock") names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> k_track_files{"sound10.ogg", "sound27.ogg", "sound28.ogg",
                                             "sound32.ogg"};

// Starts the generator without waiting for it.
pid_t start_trackgen(const fs::path& pack_dir, const fs::path& out, const fs::path& log) {
    const std::string program = k_trackgen.string();
    const std::string pack = pack_dir.string();
    const std::string out_dir = out.string();
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(pack.c_str()),
                            const_cast<char*>(out_dir.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit code of a started run, or -1 when it did not exit by itself.
int finish(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(TrackGenerator, waits_while_another_run_holds_the_folder_then_writes_it) {
    const TempDir dir;
    const fs::path out = dir.path() / "tracks";
    fs::create_directories(out);
    const int held = ::open((out / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const pid_t pid = start_trackgen(pack(), out, dir.path() / "log");
    ASSERT_GT(pid, 0);
    // A run on its own is done well within this; a waiting one has written nothing.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(folder_names(out), std::vector<std::string>{});
    ::close(held);
    EXPECT_EQ(finish(pid), 0) << read_bytes(dir.path() / "log");
    EXPECT_EQ(folder_names(out), k_track_files);
}

// Runs side by side on a folder where a stopped run left a temporary: each succeeds, and the
// folder holds whole files with the bytes of one run alone, and nothing else.
TEST_F(TrackGenerator, runs_at_once_on_one_folder_all_succeed_and_leave_whole_files) {
    const TempDir dir;
    const fs::path out = dir.path() / "tracks";
    fs::create_directories(out);
    write_bytes(out / "sound10.ogg.4242-0.part", "half a track");
    std::vector<pid_t> runs;
    for (int i = 0; i < 6; ++i) {
        runs.push_back(start_trackgen(pack(), out, dir.path() / ("log" + std::to_string(i))));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_GT(runs[i], 0);
        EXPECT_EQ(finish(runs[i]), 0) << read_bytes(dir.path() / ("log" + std::to_string(i)));
    }
    EXPECT_EQ(folder_names(out), k_track_files);
    for (const std::string& file : k_track_files) {
        EXPECT_EQ(read_bytes(out / file), read_bytes(s_dir->path() / "pack" / "tracks" / file))
            << file;
    }
}

TEST(TrackGeneratorOnAnEmptyPack, succeeds_and_writes_nothing_before_the_tables_exist) {
    const TempDir dir;
    fs::create_directories(dir.path() / "pack" / "slots");
    ASSERT_TRUE(run_trackgen(dir.path() / "pack", dir.path() / "tracks", dir.path() / "log"));
    EXPECT_FALSE(fs::exists(dir.path() / "tracks"));
}

}  // namespace
}  // namespace lirik
