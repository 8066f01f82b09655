// lyricsim from outside: its options, its script lines, its trace and listen files, its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "assembly/assembly.h"
#include "platform/headless/script.h"
#include "support/temp_dir.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

const std::string k_lyricsim = std::string(LIRIK_TOOLS_DIR) + "/lyricsim/lyricsim";
// Kept as a string because it is spliced into command lines. This pack loads but the checker
// refuses it, so a run that should get past the check needs --no-check.
const std::string k_tiny_pack = std::string(LIRIK_TEST_DATA_DIR) + "/packs/tiny";

struct ToolRun {
    // Stays -1 when the tool ends without a normal exit. No case here expects that value, so a
    // crash cannot pass for a refusal.
    int status = -1;
    std::string output;  // stdout and stderr together
};

// Runs the tool through the shell and returns once it has ended. A non-empty script is written to
// a temporary folder and passed with --script; an empty one adds no option. The folder lives until
// the function returns, so the script is there for the whole run.
ToolRun lyricsim(const std::string& args, const std::string& script = "") {
    const TempDir dir;
    std::string command = k_lyricsim + " " + args;
    if (!script.empty()) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // the tool starts to read the file. The name matters too, since the cases look for
        // "run.script:LINE" in the messages.
        std::ofstream(dir.path() / "run.script") << script;
        command += " --script " + (dir.path() / "run.script").string();
    }
    command += " 2>&1";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    // Reads until fread gives 0 bytes at the end of the output. Draining the pipe before pclose
    // keeps a tool with much to say from blocking on a full pipe while it is waited for.
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        run.output.append(buffer, n);
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Picks the trace out of mixed output: a line that starts with '{' is parsed as one JSON object,
// other lines, such as messages from stderr, are skipped. A line that starts so but is not valid
// JSON throws and fails the test.
std::vector<nlohmann::json> trace_lines(const std::string& output) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(Lyricsim, refuses_a_bad_option_with_status_2_and_says_why) {
    const struct {
        std::string args, message;
    } cases[] = {
        {"--frames abc", "--frames: expected a whole number from 1 to 1000000000, got 'abc'"},
        {"--bogus", "unknown option '--bogus'"},
        {"--ads maybe", "--ads: expected ok:N, fail:N or silent"},
        {"--display 12", "--display: expected WxH"},
        {"--platform bsd", "--platform: expected desktop, android or ios"},
        {"--every 0", "--every: expected a whole number from 1 to 1000000000, got '0'"},
        {"--frames", "--frames: expected a value"},
    };
    for (const auto& c : cases) {
        // The case's arguments go last so that a bare "--frames" really has nothing after it;
        // placed earlier, it would be followed by the next option.
        const ToolRun run = lyricsim("--no-check --content " + k_tiny_pack + " " + c.args);
        EXPECT_EQ(run.status, 2) << c.args;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
    }
}

TEST(Lyricsim, names_the_script_line_of_a_malformed_event) {
    const ToolRun run =
        lyricsim("--no-check --content " + k_tiny_pack, "# fine\n10 key 8\n12 jump 3 4\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("run.script:3: unknown event 'jump'"), std::string::npos)
        << run.output;
}

TEST(Lyricsim, exits_with_status_3_and_the_loader_errors_on_an_invalid_pack) {
    const ToolRun run = lyricsim("--frames 1 --content /nonexistent/pack");
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.output.find("/nonexistent/pack"), std::string::npos) << run.output;
}

TEST(Lyricsim, traces_each_frame_after_its_last_phase_with_the_screen_it_ran_on) {
    // "--trace -" sends the trace to standard output, where it is captured with everything else.
    const ToolRun run = lyricsim("--frames 3 --trace - --no-check --content " + k_tiny_pack);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto lines = trace_lines(run.output);
    ASSERT_EQ(lines.size(), 3u);
    // Frame 1 runs on room2 and asks for room_menu, so its line names both. Frame 2 is the first
    // on the new screen: the frame count goes on, while screen_frame starts again at 1.
    EXPECT_EQ(lines[0]["frame"], 1);
    EXPECT_EQ(lines[0]["screen"], "room2");
    EXPECT_EQ(lines[0]["changed_to"], "room_menu");
    EXPECT_EQ(lines[0]["screen_frame"], 1);
    EXPECT_EQ(lines[1]["screen"], "room_menu");
    EXPECT_EQ(lines[1]["screen_frame"], 1);
    // The key is left out when the screen does not change. It is tested with contains because
    // indexing a const JSON object by an absent key is undefined.
    EXPECT_FALSE(lines[1].contains("changed_to"));
    for (const char* key : {"globals", "flags", "view", "entities", "audio", "calls"})
        EXPECT_TRUE(lines[2].contains(key)) << key;
    EXPECT_EQ(lines[2]["view"]["w"], 850);
}

TEST(Lyricsim, writes_every_nth_frame_and_spawns_a_kind_before_the_frames_timers) {
    // A spawned boot entity asks for the next screen at its creation, so the frame it joins
    // ends on the player.
    const ToolRun run = lyricsim(
        "--frames 6 --every 2 --trace - --no-check --content " + k_tiny_pack, "4 spawn object90\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto lines = trace_lines(run.output);
    // Six frames at every second one give lines for frames 2, 4 and 6. The spawn is set for frame
    // 4 so that the change it causes falls on a written line; frame 6 then shows the new screen.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["frame"], 2);
    EXPECT_EQ(lines[1]["frame"], 4);
    EXPECT_EQ(lines[1]["changed_to"], "room3");
    EXPECT_EQ(lines[2]["screen"], "room3");
}

TEST(Lyricsim, reads_a_trace_file_option_and_stops_at_the_frame_limit) {
    const TempDir dir;
    const fs::path trace = dir.path() / "trace.jsonl";
    const ToolRun run = lyricsim("--frames 10 --every 5 --trace " + trace.string() +
                                 " --no-check --content " + k_tiny_pack);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    const auto lines = trace_lines(text.str());
    // Frames 5 and 10 are written: the last frame before the limit is still traced.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1]["frame"], 10);
}

TEST(Lyricsim, writes_what_the_mixer_played_as_a_wav_file_of_rate_over_30_samples_a_frame) {
    const TempDir dir;
    const fs::path wav = dir.path() / "listen.wav";
    const ToolRun run =
        lyricsim("--frames 90 --listen " + wav.string() + " --no-check --content " + k_tiny_pack);
    ASSERT_EQ(run.status, 0) << run.output;
    std::ifstream in(wav, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Stops here on a file shorter than the 44-byte header, because the reads below index into it
    // unchecked.
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    // Reads a little-endian number, highest byte first: 22 56 00 00 in hex becomes 0x5622, or
    // 22050. The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended.
    auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    const std::uint32_t rate = u32(24);
    // The multiplication comes before the division, so no fraction of a frame is lost. At 22050
    // that is 66150 samples, 132300 bytes; at 32000 it is 96000 samples, where cutting each frame
    // to 1066 would give only 95940.
    EXPECT_EQ(u32(40), 90 * rate / 30 * 2) << "16-bit mono samples, the remainder carried";
    EXPECT_EQ(bytes.size(), 44 + u32(40));
}

TEST(ScriptParser, expands_a_tap_into_a_press_and_a_release_in_the_next_frame) {
    const auto parsed = headless::parse_script("5 tap 10 20\n3 key 75\n", "s");
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.events.size(), 3u);
    // Events come back in frame order, not in the order written: the key at 3 precedes the tap at
    // 5, whose release lands on 6.
    EXPECT_EQ(parsed.events[0].frame, 3);
    EXPECT_EQ(parsed.events[1].type, headless::ScriptEvent::Type::press);
    EXPECT_EQ(parsed.events[2].type, headless::ScriptEvent::Type::release);
    EXPECT_EQ(parsed.events[2].frame, 6);
    EXPECT_EQ(parsed.events[2].y, 20);
}

TEST(ScriptParser, rejects_malformed_lines_with_their_line_number) {
    // The two huge frame numbers fail differently: 9223372036854775807 still fits 64 bits, but a
    // tap's release one frame later would not, while the twenty-digit one does not fit at all.
    // Both must give the range message.
    const struct {
        std::string text, message;
    } cases[] = {
        {"0 key 8", "s:1: expected a frame number from 1"},
        {"x key 8", "s:1: expected a frame number"},
        {"\n\n4", "s:3: expected an event"},
        {"4 press 1", "s:1: expected 'press X Y'"},
        {"4 key eight", "s:1: expected 'key CODE'"},
        {"4 spawn", "s:1: expected 'spawn KIND'"},
        {"4 spawn lyric_sheet:x", "s:1: expected 'spawn KIND'"},
        {"9223372036854775807 tap 1 1", "s:1: expected a frame number from 1 to 1000000000"},
        {"99999999999999999999 key 8", "s:1: expected a frame number from 1 to 1000000000"},
        {"1000000001 key 8", "s:1: expected a frame number from 1 to 1000000000"},
        {"4 move 300 nan", "s:1: expected 'move X Y' with two finite numbers"},
        {"4 tap inf 3", "s:1: expected 'tap X Y' with two finite numbers"},
        {"4 press -infinity 3", "s:1: expected 'press X Y' with two finite numbers"},
        {"4 release 1e300 0", "s:1: expected 'release X Y' with two finite numbers"},
        {"2 key 8\n4 move 100001 0", "s:2: expected 'move X Y' with two finite numbers"},
        {"4 spawn no_such_kind", "s:1: unknown kind 'no_such_kind'"},
        {"4 spawn song_button:31", "s:1: slot 31 is outside the slots of kind 'song_button'"},
        {"4 spawn song_button:-1", "s:1: slot -1 is outside the slots of kind 'song_button'"},
        {"4 spawn song_button", "s:1: kind 'song_button' needs a slot"},
        {"4 spawn object90:3", "s:1: kind 'object90' has no slots"},
        {"4 frob\x01 1", "s:1: unknown event 'frob\\x01'"},
        {"4 scroll", "s:1: expected 'scroll rows N'"},
        {"4 scroll rows", "s:1: expected 'scroll rows N'"},
        {"4 scroll pages two", "s:1: expected 'scroll rows N'"},
        {"4 scroll top 1", "s:1: expected 'scroll rows N'"},
        {"4 scroll sideways 1", "s:1: expected 'scroll rows N'"},
        {"4 scroll rows nan", "s:1: expected 'scroll rows N'"},
        {"4 scroll pages inf", "s:1: expected 'scroll rows N'"},
    };
    // With the registry given, spawn lines are also checked for a known kind and for a slot that
    // suits it.
    const KindRegistry kinds = assembly::make_kind_registry();
    for (const auto& c : cases) {
        const auto parsed = headless::parse_script(c.text, "s", &kinds);
        // Must stop the test here, since the next line dereferences the error.
        ASSERT_TRUE(parsed.error) << c.text;
        EXPECT_NE(parsed.error->find(c.message), std::string::npos) << *parsed.error;
    }
}

TEST(ScriptParser, takes_the_edges_of_what_it_allows) {
    const KindRegistry kinds = assembly::make_kind_registry();
    const auto parsed = headless::parse_script(
        "1000000000 tap -100000 100000\n3 spawn song_button:25\n4 spawn object90\n", "s", &kinds);
    ASSERT_FALSE(parsed.error) << *parsed.error;
    // The limit holds for the frame written in the script. A tap on the last allowed frame,
    // 1000000000, still gets its release one frame later.
    EXPECT_EQ(parsed.events.back().frame, 1'000'000'001L);
}

TEST(Lyricsim, refuses_bad_scripts_and_values_with_2_and_failed_writes_with_1) {
    // /dev/full opens normally but fails writes as a full disk would, so those two cases reach the
    // tool's handling of a failed write rather than of a failed open.
    const struct {
        std::string args, script, message;
        int status;
    } cases[] = {
        {"--frames 5", "3 spawn song_button:99\n", "run.script:1: slot 99 is outside", 2},
        {"--frames 5", "# a\n3 spawn nothing_like_it\n", "run.script:2: unknown kind", 2},
        {"--frames 5", "3 move 300 nan\n", "run.script:1: expected 'move X Y'", 2},
        {"--frames 5", "9223372036854775807 tap 1 1\n", "run.script:1: expected a frame", 2},
        {"--track-seconds nan", "", "--track-seconds: expected seconds from 0 to 86400", 2},
        {"--track-seconds inf", "", "--track-seconds: expected seconds from 0 to 86400", 2},
        {"--track-seconds 1e9", "", "--track-seconds: expected seconds from 0 to 86400", 2},
        {"--display 100000x500", "", "--display: expected WxH, two whole numbers from 1 to 65536",
         2},
        {"--frames 5 --trace /dev/full", "", "cannot write trace /dev/full", 1},
        {"--frames 5 --listen /dev/full", "", "cannot write /dev/full", 1},
    };
    for (const auto& c : cases) {
        const ToolRun run = lyricsim(c.args + " --no-check --content " + k_tiny_pack, c.script);
        EXPECT_EQ(run.status, c.status) << c.args << " " << c.script << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << ": " << run.output;
    }
}

TEST(Lyricsim, refuses_a_pack_the_checker_refuses_unless_told_not_to_check) {
    const ToolRun checked = lyricsim("--frames 1 --content " + k_tiny_pack);
    EXPECT_EQ(checked.status, 3);
    EXPECT_NE(checked.output.find(k_tiny_pack + "/images.tsv: missing image background0"),
              std::string::npos)
        << checked.output;
    // The same command with only --no-check added succeeds, which shows that the refusal above
    // came from the checker and not from the loader.
    EXPECT_EQ(lyricsim("--frames 1 --no-check --content " + k_tiny_pack).status, 0);
}

}  // namespace
}  // namespace lirik::testing
