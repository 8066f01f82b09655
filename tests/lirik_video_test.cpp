#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "lirik_video/film.h"
#include "platform/headless/simulator.h"
#include "support/packs.h"
#include "support/temp_dir.h"
#include "support/video_reader.h"
#include "trackgen/listen.h"
#include "trackgen/plan.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

const std::string k_tool = std::string(LIRIK_TOOLS_DIR) + "/lirik_video/lirik-video";

struct Ran {
    int status = -1;
    std::string output;
};

Ran run_tool(const std::string& args) {
    Ran r;
    FILE* pipe = ::popen((k_tool + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

// The film as the tool makes it, in this process: the renderer's own pictures of the chosen
// frames, and where the frames and the song stand on the app's clock.
struct Reference {
    long frames = 0;
    long first_app_frame = 0;
    long song_frame = 0;
    int stride = 0;
    // BGRA pictures of the first and last frames, the song's first, and of every frame that
    // differs from the one before it (the drags, the tap, the player coming on, the cursor's
    // jumps), with the one before it.
    std::map<long, std::vector<std::uint8_t>> pictures;
    std::set<long> changed;
    std::vector<float> sound;
    std::vector<double> clock;  // the player's clock after each frame
    long first_replay = 0;      // the first frame that stopped the song to play it anew
    int rate = 0;
};

Reference film_of(const film::FilmOptions& options) {
    Reference ref;
    std::string error;
    auto f = film::Film::create(*shipped_pack().pack, options, error);
    EXPECT_TRUE(f) << error;
    if (!f) return ref;
    ref.rate = f->sample_rate();
    std::vector<std::uint8_t> before;
    while (f->next(error)) {
        if (ref.frames == 0) ref.first_app_frame = f->app_frame();
        ref.stride = f->stride();
        const auto* p = f->pixels();
        std::vector<std::uint8_t> now(p,
                                      p + static_cast<std::ptrdiff_t>(f->stride()) * f->height());
        const bool song_starts = f->song_frame() == f->app_frame() - 1;
        if (ref.frames == 0 || song_starts) ref.pictures[ref.frames] = now;
        if (ref.frames > 0 && difference(now, before) > 0.5) {
            ref.changed.insert(ref.frames);
            ref.pictures[ref.frames - 1] = before;
            ref.pictures[ref.frames] = now;
        }
        before = std::move(now);
        ref.sound.insert(ref.sound.end(), f->sound().begin(), f->sound().end());
        ref.clock.push_back(f->simulator().globals().waktu);
        for (const std::string& call : f->simulator().last_calls())
            if (call.starts_with("stop ") && ref.first_replay == 0) ref.first_replay = ref.frames;
        ++ref.frames;
    }
    EXPECT_EQ(error, "");
    ref.pictures[ref.frames - 1] = before;
    ref.song_frame = f->song_frame();
    return ref;
}

// Row 22 opened from the list by the tool's own drags and tap, filmed from 2 s to 8 s of the
// run: the list, the tap, the player and the song's first word marks.
TEST(LirikVideo, films_row_22_opened_from_the_list_frame_for_frame_with_each_mark_on_its_cue) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    TempDir dir;
    const fs::path out = dir.path() / "row22.mp4";
    const Ran ran = run_tool("22 " + out.string() + " --start 2 --end 11");
    ASSERT_EQ(ran.status, 0) << ran.output;

    film::FilmOptions options;
    options.slot = 22;
    options.start = 2;
    options.end = 11;
    const Reference ref = film_of(options);
    ASSERT_EQ(ref.frames, 270);
    EXPECT_EQ(ref.first_app_frame, 61) << "frame 61 shows at 2 s";
    ASSERT_GT(ref.song_frame, ref.first_app_frame) << "the song starts inside the film";

    std::set<long> chosen;
    for (const auto& [n, picture] : ref.pictures)
        chosen.insert(n);
    EXPECT_TRUE(chosen.contains(ref.song_frame - ref.first_app_frame));
    std::string error;
    const auto read = read_video(out, chosen, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->video_codec, "h264");
    EXPECT_EQ(read->audio_codec, "aac");
    EXPECT_EQ(read->width, k_layout_width);
    EXPECT_EQ(read->height, k_layout_height);
    EXPECT_EQ(read->frames, ref.frames);
    EXPECT_NEAR(read->last_picture - read->first_picture, 269.0 / 30, 1e-3);
    EXPECT_NEAR(read->duration, 9.0, 0.05);

    int changes = 0;
    for (const long n : chosen) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const auto& bgra = ref.pictures.at(n);
        const double own = mean_difference(read->pictures.at(n), bgra.data(), ref.stride,
                                           k_layout_width, k_layout_height, true);
        EXPECT_LT(own, 3.0) << "within the codec's loss";
        // Where the picture just changed, it is this frame's picture, not its neighbour's.
        if (ref.changed.contains(n)) {
            ++changes;
            const auto& before = ref.pictures.at(n - 1);
            EXPECT_LT(own, mean_difference(read->pictures.at(n), before.data(), ref.stride,
                                           k_layout_width, k_layout_height, true));
        }
    }
    EXPECT_GT(changes, 10);

    // The file's sound is the mixer's, in time with the pictures: every onset where the
    // mixer made it.
    ASSERT_EQ(read->sample_rate, ref.rate);
    std::vector<double> heard = trackgen::find_onsets({read->sound, read->sample_rate});
    for (double& t : heard)
        t += read->sound_start - read->first_picture;
    std::erase_if(heard, [](double t) { return t > 8.9; });
    std::vector<trackgen::Mark> mixed;
    for (const double t : trackgen::find_onsets({ref.sound, ref.rate}))
        if (t < 8.9) mixed.push_back({t, trackgen::MarkKind::pluck, false});
    ASSERT_GE(mixed.size(), 5u);
    const trackgen::Agreement as_mixed = trackgen::compare(mixed, heard, 0.02);
    EXPECT_EQ(as_mixed.missed, 0);
    EXPECT_EQ(as_mixed.extra, 0);
    EXPECT_LT(std::abs(as_mixed.worst_offset), 0.005);

    // Up to the first replay, each word's mark sounds when the player's clock reaches its cue.
    ASSERT_GT(ref.first_replay, 0);
    const std::string track(catalogue::slot_info(22).track);
    std::vector<trackgen::Mark> on_clock;
    for (const trackgen::TrackPlan& plan : trackgen::plan_tracks(*shipped_pack().pack))
        if (plan.name == track)
            for (trackgen::Mark m : plan.marks) {
                long n = 0;
                while (n < ref.frames && ref.clock[static_cast<std::size_t>(n)] < m.time - 1e-6)
                    ++n;
                if (n == 0 || n >= ref.first_replay) continue;
                m.time =
                    static_cast<double>(n) / 30 + (m.time - ref.clock[static_cast<std::size_t>(n)]);
                on_clock.push_back(m);
            }
    ASSERT_GE(on_clock.size(), 4u);
    std::erase_if(heard, [&](double t) { return t > static_cast<double>(ref.first_replay) / 30; });
    const trackgen::Agreement agreed = trackgen::compare(on_clock, heard, 0.02);
    EXPECT_EQ(agreed.missed, 0);
    EXPECT_EQ(agreed.extra, 0);
    EXPECT_LT(std::abs(agreed.worst_offset), 0.012);
}

TEST(LirikVideo, says_what_is_wrong_with_a_bad_slot_path_pack_or_script_and_writes_nothing) {
    TempDir dir;
    const std::string out = (dir.path() / "out.mp4").string();
    const fs::path bad_script = dir.path() / "bad.script";
    std::ofstream(bad_script) << "10 tap 1 2\n20 wave\n";
    // What the simulator refuses, the film refuses: kinds and slots it does not know, and a
    // run longer than the longest film.
    const fs::path unknown_kind = dir.path() / "unknown_kind.script";
    std::ofstream(unknown_kind) << "10 tap 1 2\n20 spawn nothing_like_it\n";
    const fs::path unknown_slot = dir.path() / "unknown_slot.script";
    std::ofstream(unknown_slot) << "20 spawn song_button:31\n";
    const fs::path too_long = dir.path() / "too_long.script";
    std::ofstream(too_long) << "10 key 75\n1000001 key 75\n";
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::vector<Case> cases{
        {"0 " + out, 2, "SLOT: expected a whole number from 1 to 25, got '0'"},
        {"26 " + out, 2, "got '26'"},
        {"x " + out, 2, "got 'x'"},
        {"22", 2, "expected SLOT and OUT"},
        {"22 " + out + " --scale 3", 2, "--scale: expected 1 or 2"},
        {"22 " + out + " --start 5 --end 4", 2, "--end must come after --start"},
        {"--script " + bad_script.string() + " " + out, 2, bad_script.string() + ":2:"},
        {"--script " + unknown_kind.string() + " " + out, 2,
         unknown_kind.string() + ":2: unknown kind 'nothing_like_it'"},
        {"--script " + unknown_slot.string() + " " + out, 2,
         unknown_slot.string() + ":1: slot 31 is outside the slots of kind 'song_button'"},
        {"--script " + too_long.string() + " " + out, 2,
         too_long.string() + ":2: frame 1000001 is past the longest film, 1000000 frames"},
        {"22 " + out + " --content " + (dir.path() / "none").string(), 3, "is not valid"},
        {"22 " + (dir.path() / "no" / "such" / "out.mp4").string(), 1,
         (dir.path() / "no" / "such" / "out.mp4").string() + ": cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran ran = run_tool(c.args);
        EXPECT_EQ(ran.status, c.status) << ran.output;
        EXPECT_NE(ran.output.find(c.message), std::string::npos) << ran.output;
    }
    for (const fs::path& script : {bad_script, unknown_kind, unknown_slot, too_long})
        fs::remove(script);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LirikVideo, films_a_script_to_a_second_after_its_last_event_in_webm) {
    TempDir dir;
    const fs::path script = dir.path() / "pause.script";
    std::ofstream(script) << "20 key 75\n";
    const fs::path out = dir.path() / "pause.webm";
    const Ran ran = run_tool("--script " + script.string() + " " + out.string());
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::string error;
    const auto read = read_video(out, {}, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->video_codec, "vp9");
    EXPECT_EQ(read->audio_codec, "opus");
    EXPECT_EQ(read->frames, 20 + film::k_script_tail_frames);
}

TEST(LirikVideo, paints_at_twice_the_size_with_scale_2) {
    TempDir dir;
    const fs::path script = dir.path() / "empty.script";
    std::ofstream(script) << "# nothing happens\n";
    const fs::path out = dir.path() / "large.mp4";
    const Ran ran = run_tool("--script " + script.string() + " " + out.string() + " --scale 2");
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::string error;
    const auto read = read_video(out, {}, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->width, 2 * k_layout_width);
    EXPECT_EQ(read->height, 2 * k_layout_height);
    EXPECT_EQ(read->frames, film::k_script_tail_frames);
}

TEST(LirikVideo, interrupted_removes_the_part_written_file) {
    TempDir dir;
    const fs::path out = dir.path() / "song.mp4";
    // The temporary beside it: song.mp4.XXXXXX.part.
    const auto part_size = [&]() -> std::uintmax_t {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir.path(), ec))
            if (e.path().extension() == ".part") return fs::file_size(e.path(), ec);
        return 0;
    };
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        ::execl(k_tool.c_str(), k_tool.c_str(), "22", out.c_str(), nullptr);
        ::_exit(127);
    }
    // Wait for the film to be under way: the file exists and has grown past its header.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && part_size() <= 100'000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool under_way = part_size() > 0;
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(under_way);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
}  // namespace lirik::testing
