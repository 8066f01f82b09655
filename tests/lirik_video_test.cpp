/*
 * Runs the built command-line tool as a child process and checks the files, messages and exit
 * codes it leaves. For the content of a film, film_of makes the same film in this process through
 * film::Film, keeping pictures, sound and the player's clock, and read_video decodes the tool's
 * file so that the two can be compared within the codec's loss. What the file says of its streams,
 * subtitles, keyframes and loudness comes from ffprobe and ffmpeg, run through the shell. Each
 * test works in a temporary folder of its own, so a check for leftovers sees only what that test
 * made.
 */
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/catalogue.h"
#include "lirik_video/film.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "support/packs.h"
#include "support/temp_dir.h"
#include "support/video_reader.h"
#include "timings/formats.h"
#include "timings/timed_lyrics.h"
#include "trackgen/listen.h"
#include "trackgen/plan.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

// LIRIK_TOOLS_DIR has to be a string literal set by the build. The path goes into shell command
// lines as it stands, and to execl as the program's path.
const std::string k_tool = std::string(LIRIK_TOOLS_DIR) + "/lirik_video/lirik-video";

// The status stays -1 when the command could not be started or did not exit by itself, so it can't
// be mistaken for an exit code, which is 0 to 255.
struct Ran {
    int status = -1;
    std::string output;
};

// The arguments are shell text, so a caller quotes whatever the shell would split or expand.
// Standard error is folded into the pipe, and a message is found whichever stream it went to.
Ran run_tool(const std::string& args) {
    Ran r;
    FILE* pipe = ::popen((k_tool + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    // A read of 0 bytes means the child has closed its end. Reading up to there before pclose
    // keeps a child with much to say from blocking on a full pipe.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        r.output.append(buffer, n);
    // pclose waits for the child and gives a wait status, not an exit code; WEXITSTATUS means
    // something only once WIFEXITED holds.
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Mean absolute difference per byte, on the scale of 0 to 255: four bytes of which one differs by
// 10 give 2.5. Every index of a is read in b too, so b must be at least as long, and a must not be
// empty, or the division is 0 by 0.
double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / static_cast<double>(a.size());
}

// The film as the tool makes it, in this process: the renderer's own pictures of the chosen
// frames, and where the frames and the song stand on the app's clock.
struct Reference {
    // Frames filmed so far, which is also the index of the next one; the keys of pictures and
    // changed count the same way, from 0 at the film's start.
    long frames = 0;
    // The app's own frame number at the film's frame 0. It is not 0 even for a film from the
    // start, and it ties film indexes to song_frame.
    long first_app_frame = 0;
    long song_frame = 0;
    // Bytes from one row of a picture to the next, needed to walk the pictures since a row may be
    // padded.
    int stride = 0;
    // BGRA pictures of the first and last frames, the song's first, and of every frame that
    // differs from the one before it (the drags, the tap, the player coming on, the cursor's
    // jumps), with the one before it.
    std::map<long, std::vector<std::uint8_t>> pictures;
    // Film indexes whose picture differs from the one before. For each n in here, pictures holds
    // both n and n - 1, which the comparison with the neighbour relies on.
    std::set<long> changed;
    std::vector<float> sound;
    std::vector<double> clock;  // the player's clock after each frame
    // It stays 0 when no frame did, so a test that needs a replay has to check for more than 0
    // first.
    long first_replay = 0;      // the first frame that stopped the song to play it anew
    int rate = 0;
};

// Gives back a Reference with no frames if the film can't be made. The failure is recorded with
// EXPECT because gtest's ASSERT macros can't be used in a function that returns a value. The pack
// is dereferenced here, so a caller checks first that it loaded.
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
        // The picture is copied, padding included, because it is compared again after the next
        // call to next().
        std::vector<std::uint8_t> now(p,
                                      p + static_cast<std::ptrdiff_t>(f->stride()) * f->height());
        // The song's first picture is the one right after song_frame: with song_frame at 100, it
        // is the picture of app frame 101.
        const bool song_starts = f->song_frame() == f->app_frame() - 1;
        if (ref.frames == 0 || song_starts) ref.pictures[ref.frames] = now;
        // On frame 0 there is no earlier picture and before is still empty, so the count is tested
        // first. The limit of 0.5 is a mean over the whole picture, so a change confined to a few
        // pixels is not counted.
        if (ref.frames > 0 && difference(now, before) > 0.5) {
            ref.changed.insert(ref.frames);
            ref.pictures[ref.frames - 1] = before;
            ref.pictures[ref.frames] = now;
        }
        // The move empties now, so it has to come after the comparison and the copies into
        // pictures.
        before = std::move(now);
        ref.sound.insert(ref.sound.end(), f->sound().begin(), f->sound().end());
        // Read after next(), so clock[n] is the player's time once frame n has been made.
        ref.clock.push_back(f->simulator().globals().waktu);
        for (const std::string& call : f->simulator().last_calls())
            if (call.starts_with("stop ") && ref.first_replay == 0) ref.first_replay = ref.frames;
        ++ref.frames;
    }
    EXPECT_EQ(error, "");
    // After the loop, before holds the last frame made; it is kept whether or not anything changed
    // in it.
    ref.pictures[ref.frames - 1] = before;
    // Read at the end, because a film that opens in the list starts its song only part of the way
    // through.
    ref.song_frame = f->song_frame();
    return ref;
}

// Row 22 opened from the list by the tool's own drags and tap, filmed from 2 s to 8 s of the
// run: the list, the tap, the player and the song's first word marks.
TEST(LirikVideo, films_row_22_opened_from_the_list_frame_for_frame_with_each_mark_on_its_cue) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    TempDir dir;
    const fs::path out = dir.path() / "row22.mp4";
    // From 2 s to 11 s is 9 s, and at 30 frames a second that makes the 270 frames expected below.
    const Ran ran = run_tool("22 " + out.string() + " --from-launch --start 2 --end 11");
    ASSERT_EQ(ran.status, 0) << ran.output;

    film::FilmOptions options;
    options.slot = 22;
    options.from_launch = true;
    options.start = 2;
    options.end = 11;
    const Reference ref = film_of(options);
    ASSERT_EQ(ref.frames, 270);
    // App frames count from 1 here: 2 s is 60 frames, and the next one is number 61.
    EXPECT_EQ(ref.first_app_frame, 61) << "frame 61 shows at 2 s";
    ASSERT_GT(ref.song_frame, ref.first_app_frame) << "the song starts inside the film";

    // Only the frames kept in the reference are asked of the decoder, so each lookup with at()
    // below has a picture on both sides.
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
    // 270 pictures have 269 gaps of 1/30 s between the first and the last, about 8.967 s. The
    // duration below also counts the time the last picture stays up, hence 9.0.
    EXPECT_NEAR(read->last_picture - read->first_picture, 269.0 / 30, 1e-3);
    EXPECT_NEAR(read->duration, 9.0, 0.05);

    int changes = 0;
    for (const long n : chosen) {
        SCOPED_TRACE("frame " + std::to_string(n));
        const auto& bgra = ref.pictures.at(n);
        // The distance between the decoded picture and the renderer's own for the same frame. It
        // is used twice: against a fixed limit, and against the distance to the frame before,
        // which shows up a shift by a single frame.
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
    // Without this, a film in which nothing moved would pass the loop above with its neighbour
    // check never run.
    EXPECT_GT(changes, 10);

    // The file's sound is the mixer's, in time with the pictures: every onset where the
    // mixer made it.
    ASSERT_EQ(read->sample_rate, 48000);
    // Onsets are found in seconds from the start of the sound track. The shift puts them on the
    // pictures' clock: with the sound starting at 0.02 s and the first picture at 0.05 s, an onset
    // at 1.00 s becomes 0.97 s.
    std::vector<double> heard = trackgen::find_onsets({read->sound, read->sample_rate});
    for (double& t : heard)
        t += read->sound_start - read->first_picture;
    // Both lists stop at 8.9 s of a 9 s film, so that an onset at the very cut, which may be found
    // on one side only, does not count as missed or extra.
    std::erase_if(heard, [](double t) { return t > 8.9; });
    std::vector<trackgen::Mark> mixed;
    for (const double t : trackgen::find_onsets({ref.sound, ref.rate}))
        if (t < 8.9) mixed.push_back({t, trackgen::MarkKind::pluck, false});
    // Two empty lists would agree perfectly, so the mixer must have made some onsets for the
    // comparison to mean anything.
    ASSERT_GE(mixed.size(), 5u);
    const trackgen::Agreement as_mixed = trackgen::compare(mixed, heard, 0.02);
    EXPECT_EQ(as_mixed.missed, 0);
    EXPECT_EQ(as_mixed.extra, 0);
    EXPECT_LT(std::abs(as_mixed.worst_offset), 0.005);

    // Up to the first replay, each word's mark sounds when the player's clock reaches its cue.
    ASSERT_GT(ref.first_replay, 0);
    // Plans are found by track name, so the slot has to be turned into its track first.
    const std::string track(catalogue::slot_info(22).track);
    std::vector<trackgen::Mark> on_clock;
    for (const trackgen::TrackPlan& plan : trackgen::plan_tracks(*shipped_pack().pack))
        if (plan.name == track)
            for (trackgen::Mark m : plan.marks) {
                // Finds the first frame at which the player's clock has reached the mark. The
                // margin of 1e-6 keeps a clock that equals the mark but for rounding from being
                // put off to the next frame.
                long n = 0;
                while (n < ref.frames && ref.clock[static_cast<std::size_t>(n)] < m.time - 1e-6)
                    ++n;
                // At n == 0 the mark may have passed before the film began. The other test drops
                // marks from the replay on, as well as those never reached, where n equals
                // ref.frames; it thereby keeps the index into clock below in range.
                if (n == 0 || n >= ref.first_replay) continue;
                // Moves the mark from the player's clock to the film's, allowing for where it fell
                // before frame n. If frame 90 has the clock at 1.02 and the mark is at 1.00, the
                // mark is due at 3.00 - 0.02 = 2.98 s.
                m.time =
                    static_cast<double>(n) / 30 + (m.time - ref.clock[static_cast<std::size_t>(n)]);
                on_clock.push_back(m);
            }
    ASSERT_GE(on_clock.size(), 4u);
    // From the replay on the same marks sound again, and on_clock has none of them, so those
    // onsets would all count as extra.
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
    // Here the faulty line is the first, and the expected message says :1: accordingly.
    std::ofstream(unknown_slot) << "20 spawn song_button:31\n";
    const fs::path too_long = dir.path() / "too_long.script";
    // The second event is one frame past the limit of 1000000 that the message names.
    std::ofstream(too_long) << "10 key 75\n1000001 key 75\n";
    // The message is a part of the output to look for, not the whole of it.
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // In this table, status 2 goes with bad arguments and bad scripts, 3 with content that is not
    // valid, and 1 with an output path that can't be written.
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
    // With the test's own scripts gone, an empty folder proves that no refused run left an output
    // or a temporary behind.
    for (const fs::path& script : {bad_script, unknown_kind, unknown_slot, too_long})
        fs::remove(script);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LirikVideo, films_a_script_to_a_second_after_its_last_event_in_webm) {
    TempDir dir;
    const fs::path script = dir.path() / "pause.script";
    // One event at frame 20, so the film should run for 20 frames plus the tail.
    std::ofstream(script) << "20 key 75\n";
    const fs::path out = dir.path() / "pause.webm";
    const Ran ran = run_tool("--script " + script.string() + " " + out.string());
    ASSERT_EQ(ran.status, 0) << ran.output;
    std::string error;
    // The empty set asks for no pictures; only the facts about the streams and the number of
    // frames are wanted.
    const auto read = read_video(out, {}, error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->video_codec, "vp9");
    EXPECT_EQ(read->audio_codec, "opus");
    EXPECT_EQ(read->frames, 20 + film::k_script_tail_frames);
}

TEST(LirikVideo, paints_at_twice_the_size_with_scale_2) {
    TempDir dir;
    const fs::path script = dir.path() / "empty.script";
    // A script with nothing but a comment has no last event to count from, so the film is the tail
    // alone.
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

TEST(LirikVideo, interrupted_by_int_term_or_hup_removes_the_part_written_file) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE("signal " + std::to_string(signal));
        // A fresh folder for each signal, so what one run leaves can't hide in or spoil the next.
        TempDir dir;
        const fs::path out = dir.path() / "song.mp4";
        // The temporary beside it: song.mp4.XXXXXX.part.
        const auto part_size = [&]() -> std::uintmax_t {
            // The folder is looked at while the child is changing it, so the calls that report
            // through ec are used instead of those that throw. A result of 0 means there is no
            // .part file yet, or an empty one.
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(dir.path(), ec))
                if (e.path().extension() == ".part") return fs::file_size(e.path(), ec);
            return 0;
        };
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // In the child, execl returns only if it fails. It then leaves through _exit, which runs
        // none of the exit handlers and flushes none of the buffers copied from the test process.
        if (pid == 0) {
            // Keeps the tool's messages out of the test's own output.
            std::freopen("/dev/null", "w", stderr);
            ::execl(k_tool.c_str(), k_tool.c_str(), "22", out.c_str(), nullptr);
            ::_exit(127);
        }
        // Wait for the film to be under way: the file exists and has grown past its header.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Looks every 20 ms until more than 100,000 bytes are there, or for 20 s at most, so a
        // tool that never writes can't hang the test.
        while (std::chrono::steady_clock::now() < deadline && part_size() <= 100'000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Taken before the signal, since the tool is to remove the file on its way out. It is
        // asserted only after waitpid, so a failure here doesn't leave the child running or
        // unreaped.
        const bool under_way = part_size() > 0;
        ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(under_way);
        // The tool has to catch the signal and exit by itself; a process killed by the signal
        // would not count as exited.
        ASSERT_TRUE(WIFEXITED(status));
        // 130 is 128 + 2, what a shell reports for SIGINT. The tool is to give it for all three
        // signals, not 143 for SIGTERM or 129 for SIGHUP.
        EXPECT_EQ(WEXITSTATUS(status), 130);
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }
}

// --- the song's film, ready to upload ---------------------------------------------------

Ran shell(const std::string& command) {
    // Unlike run_tool, this takes the whole command line and captures standard output only; a
    // command whose messages matter adds its own 2>&1.
    Ran r;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        r.output.append(buffer, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Single quotes stop the shell from reading anything in the path, up to the next single quote, so
// the path itself must hold none.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Read as binary, so that the comparison is byte for byte. A file that can't be opened gives an
// empty string.
std::string text_of(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The song's lines on the film's clock, as the tool puts them in.
timings::TimedLyrics film_lyrics(int slot, double offset, std::optional<double> length) {
    std::string error;
    const auto metrics = fonts::TtfFonts::open(shipped_pack().pack->fonts, error);
    EXPECT_TRUE(metrics) << error;
    const timings::TimingResult t = timings::time_lyrics(*shipped_pack().pack, slot, *metrics);
    EXPECT_TRUE(t.lyrics) << t.error;
    // The offset is the point of the song at which the film starts, and the length is that of the
    // film: a film from 5 s to 12 s passes 5 and 7.
    return timings::on_film(*t.lyrics, offset, length);
}

// The subtitle stream's cues: start (from the first picture's) and length in milliseconds.
// MP4 fills the gaps between cues with empty samples (two bytes, no text): those are skipped.
std::vector<std::pair<long long, long long>> subtitle_packets(const fs::path& file) {
    const Ran first = shell(
        "ffprobe -v error -select_streams v:0 -show_entries stream=start_time "
        "-of csv=p=0 " +
        quoted(file));
    // ffprobe prints the start in seconds; it is turned into whole milliseconds to be subtracted
    // from the packets' times.
    const long long video_start = std::llround(std::strtod(first.output.c_str(), nullptr) * 1000);
    // The packets' times are printed in ticks of the stream's time base and taken below as
    // milliseconds without conversion.
    const Ran r = shell(
        "ffprobe -v error -select_streams s:0 -show_entries "
        "packet=pts,duration,size -of csv=p=0 " +
        quoted(file));
    std::vector<std::pair<long long, long long>> out;
    std::istringstream in(r.output);
    std::string row;
    while (std::getline(in, row)) {
        long long pts = 0, duration = 0, size = 0;
        // Rows without three whole numbers, such as one with N/A in it, are passed over.
        if (std::sscanf(row.c_str(), "%lld,%lld,%lld", &pts, &duration, &size) == 3 && size > 2)
            out.emplace_back(pts - video_start, duration);
    }
    return out;
}

// One line for each stream in the file's order. Rate and channels are printed for the sound only,
// so a video or subtitle line is just the codec's name.
std::string stream_codecs(const fs::path& file) {
    return shell(
               "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
               "-of csv=p=0 " +
               quoted(file))
        .output;
}

TEST(LirikVideo, films_the_song_from_its_first_frame_with_its_subtitles_inside_and_beside) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    struct Case {
        const char* file;
        double start;
        const char* codecs;
    };
    const Case cases[] = {
        {"song.mp4", 0, "h264\naac,48000,2\nmov_text\n"},
        {"song.webm", 0, "vp9\nopus,48000,2\nwebvtt\n"},
        {"later.mp4", 5, "h264\naac,48000,2\nmov_text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const fs::path out = dir.path() / c.file;
        const fs::path side = dir.path() / "side.srt";
        const std::string start = std::to_string(c.start);
        const Ran ran = run_tool("22 " + quoted(out) + " --start " + start +
                                 " --end 12 --subtitles " + quoted(side));
        ASSERT_EQ(ran.status, 0) << ran.output;
        EXPECT_NE(ran.output.find("wrote " + out.string() + ": 0:"), std::string::npos)
            << ran.output;

        film::FilmOptions options;
        options.slot = 22;
        options.start = c.start;
        options.end = 12;
        const Reference ref = film_of(options);
        // The film's first frame is the player's first, or the one --start names: the
        // readout's seconds begin with it.
        EXPECT_EQ(ref.first_app_frame, ref.song_frame + 1 + std::lround(c.start * 30));
        // 360 frames for a film from 0 to 12 s, and 210 for the one that starts at 5 s: --end is a
        // time in the song, not a length.
        EXPECT_EQ(ref.frames, std::lround((12 - c.start) * 30));
        std::string error;
        const auto read = read_video(out, {0}, error);
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(read->frames, ref.frames);
        EXPECT_LT(mean_difference(read->pictures.at(0), ref.pictures.at(0).data(), ref.stride,
                                  k_layout_width, k_layout_height, true),
                  3.0);
        EXPECT_EQ(stream_codecs(out), c.codecs);

        // Inside and beside: the lines the export gives, on the film's clock.
        const timings::TimedLyrics lyrics = film_lyrics(22, c.start, 12 - c.start);
        ASSERT_FALSE(lyrics.lines.empty());
        // The whole file is compared, so numbering, times and line breaks must match the export
        // too.
        EXPECT_EQ(text_of(side), timings::write(lyrics, timings::Format::srt));
        const auto packets = subtitle_packets(out);
        ASSERT_EQ(packets.size(), lyrics.lines.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // Start and end are checked, not the length, as each is rounded by itself. A line from
            // 1.0004 s to 2.0006 s goes from 1000 to 2001, a length of 1001, while its exact
            // length of 1000.2 ms would round to 1000.
            EXPECT_EQ(packets[i].first, std::llround(lyrics.lines[i].start * 1000));
            EXPECT_EQ(packets[i].first + packets[i].second,
                      std::llround(lyrics.lines[i].end * 1000));
        }
    }
    // The first line, sung at 4.7 s, shows from the film's start when it starts at 5 s.
    EXPECT_EQ(film_lyrics(22, 5, 7).lines.front().start, 0);
}

// Both channels carry the one mono mix: their difference is silence.
TEST(LirikVideo, the_sound_is_48_khz_stereo_with_the_same_mix_in_both_channels) {
    TempDir dir;
    const fs::path out = dir.path() / "song.mp4";
    ASSERT_EQ(run_tool("22 " + quoted(out) + " --end 8").status, 0);
    // The left channel minus the right, measured by volumedetect. That filter reports in the log
    // at info level, on standard error, hence -v info and 2>&1; the sound itself is thrown away by
    // -f null.
    const Ran level = shell("ffmpeg -v info -nostats -i " + quoted(out) +
                            " -af 'pan=mono|c0=c0-c1,volumedetect' -f null - 2>&1");
    const Ran plain = shell("ffmpeg -v info -nostats -i " + quoted(out) +
                            " -af 'pan=mono|c0=c0,volumedetect' -f null - 2>&1");
    // A log without the reading counts as 0 dB, full scale, so a failed measurement of the
    // difference can't pass for silence. The 11 skips the label itself.
    auto max_volume = [](const std::string& log) {
        const auto at = log.find("max_volume:");
        return at == std::string::npos ? 0.0 : std::strtod(log.c_str() + at + 11, nullptr);
    };
    // What AAC's joint coding leaves of the difference lies some 80 dB below the sound.
    EXPECT_GT(max_volume(plain.output), -40) << plain.output;
    // The limit is relative to the sound: with a peak of -10 dB, the difference has to stay under
    // -70 dB.
    EXPECT_LT(max_volume(level.output), max_volume(plain.output) - 60) << level.output;
}

TEST(LirikVideo, size_1080p_centres_the_layout_at_full_height_between_black_bars) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    TempDir dir;
    const fs::path out = dir.path() / "big.mp4";
    const Ran ran = run_tool("22 " + quoted(out) + " --end 1 --size 1080p");
    ASSERT_EQ(ran.status, 0) << ran.output;
    film::FilmOptions options;
    options.slot = 22;
    options.end = 1;
    // The reference is painted at the full height of 1080 and has no bars, so it is compared with
    // the inner part of the tool's picture only.
    options.height = 1080;
    const Reference ref = film_of(options);
    std::string error;
    const auto read = read_video(out, {0}, error);
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(read->width, 1920);
    ASSERT_EQ(read->height, 1080);
    // The layout at this height is 1836 wide, which leaves (1920 - 1836) / 2 = 42 columns on each
    // side; the picture takes columns 42 to 1877.
    constexpr int k_inner = 1836, k_bar = (1920 - k_inner) / 2;
    const std::vector<std::uint8_t>& rgb = read->pictures.at(0);
    std::vector<std::uint8_t> inner;
    int brightest_bar = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) {
            // Decoded pictures are packed, three bytes to a pixel and no padding. Going row by row
            // makes inner a packed picture of 1836 by 1080, as mean_difference is told below.
            const std::uint8_t* p = rgb.data() + 3 * (static_cast<std::size_t>(y) * 1920 + x);
            if (x < k_bar || x >= k_bar + k_inner)
                brightest_bar = std::max({brightest_bar, int{p[0]}, int{p[1]}, int{p[2]}});
            else
                inner.insert(inner.end(), p, p + 3);
        }
    // Not 0, since encoding and the conversion of colours can move black by a few steps.
    EXPECT_LE(brightest_bar, 8);
    EXPECT_LT(mean_difference(inner, ref.pictures.at(0).data(), ref.stride, k_inner, 1080, true),
              3.0);
}

// The ebur128 filter's summary of a file's sound: integrated loudness and true peak.
std::pair<double, double> ebur128(const fs::path& file) {
    // The filter also logs running values under the same labels while it works, so the search
    // starts from the last "Summary:". If a label is missing both values are 0, and a loudness of
    // 0 fails the tests on it.
    const Ran r = shell("ffmpeg -v info -nostats -i " + quoted(file) +
                        " -af ebur128=peak=true -f null - 2>&1");
    const auto summary = r.output.rfind("Summary:");
    const auto i = r.output.find("I:", summary);
    const auto peak = r.output.find("Peak:", summary);
    if (summary == std::string::npos || i == std::string::npos || peak == std::string::npos)
        return {0, 0};
    return {std::strtod(r.output.c_str() + i + 2, nullptr),
            std::strtod(r.output.c_str() + peak + 5, nullptr)};
}

TEST(LirikVideo, loudness_brings_the_song_to_minus_14_lufs_under_a_minus_1_dbtp_ceiling) {
    TempDir dir;
    const fs::path plain = dir.path() / "plain.mp4";
    const fs::path loud = dir.path() / "loud.mp4";
    ASSERT_EQ(run_tool("3 " + quoted(plain) + " --end 20").status, 0);
    // Cut at the same 20 s as the plain film, so that both measurements are of the same passage.
    const Ran ran = run_tool("3 " + quoted(loud) + " --end 20 --loudness");
    ASSERT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(" LUFS (from "), std::string::npos) << ran.output;
    const auto [plain_i, plain_peak] = ebur128(plain);
    const auto [loud_i, loud_peak] = ebur128(loud);
    // Shows that the gain has work to do; a mix already near -14 would pass the next check with
    // the option doing nothing.
    EXPECT_LT(plain_i, -20) << "the mix as it is, well below the target";
    EXPECT_NEAR(loud_i, -14, 0.5);
    // The ceiling holds before the encoder; AAC may lift a peak by a few tenths.
    EXPECT_LE(loud_peak, -0.5);
}

TEST(LirikVideo, keyframes_come_every_two_seconds) {
    TempDir dir;
    const fs::path out = dir.path() / "song.mp4";
    ASSERT_EQ(run_tool("22 " + quoted(out) + " --end 10").status, 0);
    const Ran frames = shell(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "frame=key_frame -of csv=p=0 " +
        quoted(out));
    std::vector<long> keys;
    std::istringstream in(frames.output);
    long n = 0;
    for (std::string row; std::getline(in, row);) {
        // A blank row is not a frame, and counting it would shift every keyframe after it.
        if (row.empty()) continue;
        if (row.starts_with("1")) keys.push_back(n);
        ++n;
    }
    EXPECT_EQ(n, 300);
    // Two seconds are 60 frames, so the 300 frames of a 10 s film have five keyframes, the last at
    // 8 s.
    EXPECT_EQ(keys, (std::vector<long>{0, 60, 120, 180, 240}));
}

TEST(LirikVideo, outputs_say_what_they_do) {
    TempDir dir;
    const fs::path there = dir.path() / "there.mp4";
    // Not a video at all, so its text shows at once whether a refused run touched it.
    std::ofstream(there) << "an older file";
    const fs::path script = dir.path() / "s.script";
    std::ofstream(script) << "# nothing\n";
    struct Case {
        std::string args;
        int status;
        std::string says;
    };
    // Every one of these runs is to be refused, so neither a.mp4 nor x.avi may appear; the list of
    // names at the end checks that.
    const Case cases[] = {
        {"22 " + quoted(dir.path() / "x.avi"), 2,
         "expected a video name ending in .mp4, .webm (or - with --format)"},
        {"22 " + quoted(there), 1, "is there already; not replaced (--force replaces it)"},
        {"22 - --end 1", 1, "say which container with --format mp4 (fragmented) or --format webm"},
        {"22 " + quoted(dir.path() / "a.mp4") + " --format avi", 2,
         "--format: expected mp4 or webm"},
        {"22 " + quoted(dir.path() / "a.mp4") + " --size 720p", 2, "--size: expected 1080p"},
        {"22 " + quoted(dir.path() / "a.mp4") + " --size 1080p --scale 2", 2, "leave out --scale"},
        {"22 " + quoted(dir.path() / "a.mp4") + " --subtitles " + quoted(dir.path() / "a.txt"), 2,
         "--subtitles: expected a name ending in .srt, .vtt, .lrc or .ass"},
        {"--script " + quoted(script) + " " + quoted(dir.path() / "a.mp4") + " --subtitles " +
             quoted(dir.path() / "a.srt"),
         2, "give a SLOT, not --script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran ran = run_tool(c.args);
        EXPECT_EQ(ran.status, c.status) << ran.output;
        EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
    }
    EXPECT_EQ(text_of(there), "an older file");
    const Ran forced = run_tool("22 " + quoted(there) + " --end 1 --force");
    EXPECT_EQ(forced.status, 0) << forced.output;
    // One newline means that the closing line is all the tool prints into a pipe, with no progress
    // before it.
    EXPECT_EQ(std::count(forced.output.begin(), forced.output.end(), '\n'), 1) << forced.output;
    EXPECT_NE(forced.output.find("wrote " + there.string() + ": 0:01.0, "), std::string::npos)
        << forced.output;
    std::string error;
    EXPECT_TRUE(read_video(there, {}, error)) << error;
    // Nothing else was left in the folder: no temporaries, no refused outputs.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"there.mp4", "s.script"}));
}

TEST(LirikVideo, writes_fragmented_mp4_or_webm_to_standard_output) {
    for (const std::string format : {"mp4", "webm"}) {
        SCOPED_TRACE(format);
        TempDir dir;
        const fs::path piped = dir.path() / ("piped." + format);
        // The order of the redirections matters: standard error is first sent to the pipe, and
        // only then does standard output go to the file. The other way round, the messages would
        // land in the video.
        const Ran ran =
            shell(k_tool + " 22 - --format " + format + " --end 2 2>&1 >" + quoted(piped));
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_NE(ran.output.find("wrote standard output: 0:02.0"), std::string::npos)
            << ran.output;
        std::string error;
        const auto read = read_video(piped, {}, error);
        ASSERT_TRUE(read) << error;
        // --end 2 at 30 frames a second.
        EXPECT_EQ(read->frames, 60);
        // An MP4 that was written front to back: its pictures in fragments, no index at the end.
        if (format == "mp4") {
            EXPECT_NE(text_of(piped).find("moof"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace lirik::testing
