// The command lines of every tool and of the app, through the real binaries: --help and
// --version print and touch nothing, and a usage error exits 2 with one wording.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

// The build passes in the folders of the tools and of the test data, so the tests do not depend on
// the folder they are started from.
const fs::path k_tools = LIRIK_TOOLS_DIR;
const std::string k_tiny_pack = std::string(LIRIK_TEST_DATA_DIR) + "/packs/tiny";

// The name serves twice: path_of looks a program up by it, and the tests expect the program to
// call itself by it in its usage and error lines.
struct Program {
    const char* name;
    fs::path path;
};

// Built on the first call and kept until the process ends, so the references path_of returns into
// it stay valid. The app is found beside the tools folder, not in it: from build/tools the path
// becomes build/app/lirik.
const std::vector<Program>& programs() {
    static const std::vector<Program> all{
        {"lyricsim", k_tools / "lyricsim/lyricsim"},
        {"lirik-video", k_tools / "lirik_video/lirik-video"},
        {"lirik-video-measure", k_tools / "lirik_video/lirik-video-measure"},
        {"lyricpack", k_tools / "lyricpack/lyricpack"},
        {"lyricsoak", k_tools / "lyricsoak/lyricsoak"},
        {"trackgen", k_tools / "trackgen/trackgen"},
        {"artgen", k_tools / "artgen/artgen"},
        {"cueauthor", k_tools / "cueauthor/cueauthor"},
        {"syncmeter", k_tools / "syncmeter/syncmeter"},
        {"devicecheck", k_tools / "devicecheck/devicecheck"},
        {"lirik", k_tools.parent_path() / "app/lirik"},
    };
    return all;
}

const fs::path& path_of(const std::string& name) {
    for (const Program& p : programs()) {
        if (p.name == name) return p.path;
    }
    // Reached when a case names a program absent from the table. GoogleTest reports the exception
    // as a failure of that test.
    throw std::runtime_error("no program " + name);
}

// The status stays -1 unless the command exited by itself, so it can match neither the 0 nor the 2
// the tests expect.
struct Ran {
    int status = -1;
    std::string out, err;
};

// Gives an empty string for a file that cannot be opened, and keeps the bytes as they are, so
// outputs can be compared exactly.
std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs `program args` with `folder` as its working folder, with no window or sound device
// (and a time limit, should a program go on to run instead of stopping at its command line).
Ran run_in(const fs::path& folder, const std::string& program, const std::string& args) {
    // The captured output goes to a folder of its own, because the callers check that the working
    // folder is still empty afterwards.
    TempDir capture;
    // The paths are quoted, but args is pasted in as it stands for the shell to split into words.
    // That is how "--frames ' 5'" hands over the value " 5" with its leading space. Standard input
    // is empty, so a program that reads it meets the end at once instead of waiting.
    const std::string command =
        "cd '" + folder.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 '" +
        path_of(program).string() + "' " + args + " >'" + (capture.path() / "out").string() +
        "' 2>'" + (capture.path() / "err").string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    Ran ran;
    // std::system returns a wait status, not the exit code, so it has to be unpacked. A run cut
    // off by timeout comes back as 124, which fails the checks for 0 and 2.
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.out = read_all(capture.path() / "out");
    ran.err = read_all(capture.path() / "err");
    return ran;
}

std::string first_line(const std::string& text) {
    // With no newline find returns npos, and substr then takes the whole text.
    return text.substr(0, text.find('\n'));
}

TEST(ToolCommandLines, help_prints_the_usage_on_standard_output_exits_0_and_touches_no_file) {
    for (const Program& p : programs()) {
        // After an operand as well: artgen once took "--help" for its pack folder.
        for (const std::string args : {"--help", "-h", "pack --help", "--content x --help"}) {
            // Each of the four forms goes to each program, also where "pack" or "--content" means
            // nothing to it: a request for help wins over the rest of the line.
            SCOPED_TRACE(std::string(p.name) + " " + args);
            TempDir folder;
            const Ran ran = run_in(folder.path(), p.name, args);
            EXPECT_EQ(ran.status, 0) << ran.err;
            // rfind from position 0 can only match at the start, so this tests a prefix. The space
            // after the name matters: without it "usage: lirik-video" would pass for "lirik".
            EXPECT_EQ(first_line(ran.out).rfind(std::string("usage: ") + p.name + " ", 0), 0U)
                << ran.out;
            EXPECT_NE(ran.out.find("  -h, --help  "), std::string::npos) << ran.out;
            EXPECT_EQ(ran.err, "");
            // The folder is new for each run, so anything found in it was put there by this
            // program.
            EXPECT_TRUE(fs::is_empty(folder.path())) << "it wrote into its working folder";
        }
    }
}

TEST(ToolCommandLines, the_app_prints_its_version_from_the_build_and_exits_0) {
    TempDir folder;
    const Ran ran = run_in(folder.path(), "lirik", "--version");
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The version macro is a string literal joined to its neighbours at compile time. The whole
    // output is compared, so an extra line would fail too.
    EXPECT_EQ(ran.out, "lirik " LIRIK_VERSION "\n");
    EXPECT_EQ(ran.err, "");
}

TEST(ToolCommandLines, a_usage_error_exits_2_naming_the_program_and_the_option_and_writes_nothing) {
    // The message is what must follow "program: " on the first line of standard error. Several
    // numbers lie one step outside their range: 0 and 1000000001 for the frames, and
    // 18446744073709551616 for the seed, which is 2^64 and no longer fits in 64 bits. Values such
    // as "5x" and " 5" check that the whole text has to be a number, not just a part of it.
    const struct {
        std::string program, args, message;
    } cases[] = {
        // Every kind of bad value, in the simulator.
        {"lyricsim", "--frames x",
         "--frames: expected a whole number from 1 to 1000000000, got 'x'"},
        {"lyricsim", "--frames 0",
         "--frames: expected a whole number from 1 to 1000000000, got '0'"},
        {"lyricsim", "--frames 1000000001",
         "--frames: expected a whole number from 1 to 1000000000, got '1000000001'"},
        {"lyricsim", "--frames 5x",
         "--frames: expected a whole number from 1 to 1000000000, got '5x'"},
        {"lyricsim", "--frames ' 5'",
         "--frames: expected a whole number from 1 to 1000000000, got ' 5'"},
        {"lyricsim", "--every -1",
         "--every: expected a whole number from 1 to 1000000000, got '-1'"},
        {"lyricsim", "--seed -1",
         "--seed: expected a whole number from 0 to 18446744073709551615, got '-1'"},
        {"lyricsim", "--seed 18446744073709551616",
         "--seed: expected a whole number from 0 to 18446744073709551615, got "
         "'18446744073709551616'"},
        {"lyricsim", "--track-seconds nan",
         "--track-seconds: expected seconds from 0 to 86400, got 'nan'"},
        {"lyricsim", "--track-seconds -inf",
         "--track-seconds: expected seconds from 0 to 86400, got '-inf'"},
        {"lyricsim", "--platform bsd", "--platform: expected desktop, android or ios, got 'bsd'"},
        {"lyricsim", "--ads ok:-1",
         "--ads: expected a whole number from 0 to 1000000000, got '-1'"},
        {"lyricsim", "--ads maybe", "--ads: expected ok:N, fail:N or silent, got 'maybe'"},
        {"lyricsim", "--display 100000x500",
         "--display: expected WxH, two whole numbers from 1 to 65536, got '100000x500'"},
        {"lyricsim", "--frames", "--frames: expected a value"},
        {"lyricsim", "--draw=yes", "--draw: takes no value"},
        {"lyricsim", "--bogus", "unknown option '--bogus'"},
        {"lyricsim", "stray", "unexpected argument 'stray'"},
        // The film: numbers as the simulator reads them, finite and in range.
        {"lirik-video", "22 out.mp4 --start nan",
         "--start: expected seconds from 0 to 33333, got 'nan'"},
        {"lirik-video", "22 out.mp4 --end inf",
         "--end: expected seconds from 0 to 33333, got 'inf'"},
        {"lirik-video", "22 out.mp4 --start -1",
         "--start: expected seconds from 0 to 33333, got '-1'"},
        {"lirik-video", "22 out.mp4 --start 1e300",
         "--start: expected seconds from 0 to 33333, got '1e300'"},
        {"lirik-video", "26 out.mp4", "SLOT: expected a whole number from 1 to 25, got '26'"},
        {"lirik-video", "out.mp4", "expected SLOT and OUT"},
        {"lirik-video", "--script s 22 out.mp4", "with --script, expected OUT alone"},
        {"lirik-video", "22 out.mp4 --scale 3", "--scale: expected 1 or 2, got '3'"},
        {"lirik-video", "22 out.mp4 --start 5 --end 4", "--end must come after --start"},
        // The other tools, one of each.
        {"lyricpack", "check --tracks", "unknown option '--tracks'"},
        {"lyricpack", "inspect", "unknown command 'inspect'"},
        {"lyricpack", "", "expected check"},
        {"lyricsoak", "--frames 0",
         "--frames: expected a whole number from 1 to 1000000000, got '0'"},
        {"lyricsoak", "--max-growth-mib inf",
         "--max-growth-mib: expected a number from 0 to 1048576, got 'inf'"},
        {"trackgen", "--jobs many", "--jobs: expected a whole number from 1 to 1024, got 'many'"},
        {"trackgen", "", "expected PACK_DIR"},
        {"trackgen", "a b c", "unexpected argument 'c'"},
        {"artgen", "", "expected PACK_DIR"},
        {"artgen", "a b", "unexpected argument 'b'"},
        {"cueauthor", "--songs", "--songs: expected a value"},
        {"cueauthor", "--check=1", "--check: takes no value"},
        {"syncmeter", "run.jsonl", "expected TRACE.jsonl and RUN.wav"},
        {"devicecheck", "--cycle 0", "--cycle: expected a whole number from 1 to 1000000, got '0'"},
        {"devicecheck", "--seconds nan", "--seconds: expected seconds from 1 to 86400, got 'nan'"},
        {"devicecheck", "--buffer", "--buffer: expected a value"},
        {"lirik", "--bogus", "unknown option '--bogus'"},
        {"lirik", "--content", "--content: expected a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args);
        // A new folder for each case, so a file left by one program cannot be blamed on the next.
        TempDir folder;
        const Ran ran = run_in(folder.path(), c.program, c.args);
        EXPECT_EQ(ran.status, 2) << ran.err;
        // The first line has to match in full, while the usage may stand anywhere in the rest of
        // the error output.
        EXPECT_EQ(first_line(ran.err), c.program + ": " + c.message) << ran.err;
        EXPECT_NE(ran.err.find("usage: " + c.program + " "), std::string::npos) << ran.err;
        // Errors go to standard error alone, so a caller that pipes the output never takes a
        // message for data.
        EXPECT_EQ(ran.out, "");
        EXPECT_TRUE(fs::is_empty(folder.path())) << "it wrote into its working folder";
    }
}

TEST(ToolCommandLines, an_option_reads_its_value_after_an_equals_sign_too) {
    TempDir folder;
    // With "-" as its file the trace goes to standard output, where the lines can be counted.
    const Ran ran = run_in(folder.path(), "lyricsim",
                           "--frames=2 --trace=- --no-check --content=" + k_tiny_pack);
    EXPECT_EQ(ran.status, 0) << ran.err;
    std::istringstream lines(ran.out);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with("{\"") ? 1 : 0;
    EXPECT_EQ(count, 2) << ran.out;
}

// A script that cannot be read is a usage error, in both tools that take one.
TEST(ToolCommandLines, a_folder_or_an_endless_file_as_the_script_exits_2_naming_it) {
    // One folder serves all the cases here, since the scripts folder lies in it. It is therefore
    // never empty, and the test looks for the film's file at the end instead.
    TempDir folder;
    const fs::path scripts = folder.path() / "scripts";
    fs::create_directories(scripts);
    // The tiny pack is given to the simulator so that the script is the one thing wrong. /dev/zero
    // never ends, so the reader has to give up at its size limit rather than wait for the end of
    // the file. The name "none" is never created, which gives the system's own message for a
    // missing file.
    const struct {
        std::string program, args, message;
    } cases[] = {
        {"lyricsim", "--script " + scripts.string() + " --no-check --content " + k_tiny_pack,
         "cannot read script " + scripts.string() + ": it is a folder"},
        {"lirik-video", "--script " + scripts.string() + " out.mp4",
         "cannot read script " + scripts.string() + ": it is a folder"},
        {"lyricsim", "--script /dev/zero --no-check --content " + k_tiny_pack,
         "cannot read script /dev/zero: larger than 64 MiB"},
        {"lirik-video", "--script " + (scripts / "none").string() + " out.mp4",
         "cannot read script " + (scripts / "none").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program + " " + c.args);
        const Ran ran = run_in(folder.path(), c.program, c.args);
        EXPECT_EQ(ran.status, 2) << ran.err;
        EXPECT_EQ(first_line(ran.err), c.program + ": " + c.message) << ran.err;
    }
    // The output name is relative, so a film begun in spite of the error would have landed in this
    // folder.
    EXPECT_FALSE(fs::exists(folder.path() / "out.mp4"));
}

}  // namespace
}  // namespace lirik::testing
