// What the tools write: a new temporary beside the target, renamed over a regular file only, and
// nothing left when a write fails. The full disk is a file size limit (RLIMIT_FSIZE) on the
// tool's own process, so that every write past it fails as on a full file system.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/output_file.h"
#include "support/temp_dir.h"

namespace lirik::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Checks the output writer at two levels: write_file and OutputFile called directly, and the built
// command-line tools run as child processes. A shared table of targets sets up what may already
// stand at the output path, and both levels must treat the refused kinds alike. Each check
// compares the folder before and after through its sorted entry names and the type and link of the
// target, so a stray temporary or a followed link shows up. File size limits are set only in
// forked children, which keeps the test process itself unlimited.
const fs::path k_tools = LIRIK_TOOLS_DIR;
const std::string k_tiny_pack = std::string(LIRIK_TEST_DATA_DIR) + "/packs/tiny";

// A file that cannot be opened reads as an empty string, so compare with non-empty text to prove
// that it exists.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the text is in the file
// when this returns.
void write_text(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so two listings can be compared only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}

// What a target was before a refused write, and whether it is still that.
struct Standing {
    fs::file_type type;
    std::string link;
};

Standing standing(const fs::path& p) {
    std::error_code ec;
    // symlink_status looks at the link itself, not at what it points to. With the error code, a
    // missing path gives the type not_found instead of an exception.
    const fs::file_type type = fs::symlink_status(p, ec).type();
    return {type, type == fs::file_type::symlink ? fs::read_symlink(p).string() : ""};
}

// Each kind of thing that may stand where a file is to be written.
struct Target {
    const char* what;
    std::function<void(const fs::path& dir)> make;  // makes dir/out, and dir/away when it needs
    // True when write_file must succeed and leave a regular file at out; false when it must refuse
    // and change nothing.
    bool replaced;
};

const std::vector<Target>& targets() {
    static const std::vector<Target> cases = {
        {"nothing", [](const fs::path&) {}, true},
        {"a regular file", [](const fs::path& d) { write_text(d / "out", "older"); }, true},
        {"a named pipe", [](const fs::path& d) { ::mkfifo((d / "out").c_str(), 0644); }, false},
        {"a link to a file",
         [](const fs::path& d) {
             write_text(d / "away", "kept");
             fs::create_symlink(d / "away", d / "out");
         },
         false},
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "out"); }, false},
        {"a link planted where the temporary used to go",
         [](const fs::path& d) {
             // Nothing stands at out itself, so the write must succeed; the text in away shows
             // whether it went through the link.
             write_text(d / "away", "kept");
             fs::create_symlink(d / "away", d / "out.part");
         },
         true},
    };
    return cases;
}

TEST(OutputFile, replaces_only_a_regular_file_and_never_writes_through_a_link) {
    for (const Target& t : targets()) {
        SCOPED_TRACE(t.what);
        TempDir dir;
        t.make(dir.path());
        const Standing before = standing(dir.path() / "out");
        const std::vector<std::string> names = entries(dir.path());
        std::string error;
        const bool written = write_file(dir.path() / "out", "new", error);
        EXPECT_EQ(written, t.replaced) << error;
        if (t.replaced) {
            EXPECT_EQ(read_text(dir.path() / "out"), "new");
            EXPECT_EQ(fs::symlink_status(dir.path() / "out").type(), fs::file_type::regular);
        } else {
            EXPECT_NE(error.find((dir.path() / "out").string() + ": is a"), std::string::npos)
                << error;
            EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
            // Type and link are compared rather than content, since a folder or a pipe has no text
            // to read back.
            EXPECT_EQ(standing(dir.path() / "out").type, before.type);
            EXPECT_EQ(standing(dir.path() / "out").link, before.link);
            EXPECT_EQ(entries(dir.path()), names) << "nothing added";
        }
        // Only the two link cases make away. A write that followed the link would have left "new"
        // in it.
        if (fs::exists(dir.path() / "away")) {
            EXPECT_EQ(read_text(dir.path() / "away"), "kept");
        }
    }
    // Here the parent folder is missing, so the write fails without any target to refuse, and the
    // message must still name the full path.
    std::string error;
    EXPECT_FALSE(write_file("/nonexistent-folder/out", "x", error));
    EXPECT_NE(error.find("/nonexistent-folder/out: cannot write"), std::string::npos) << error;
}

// The status stays -1 when the pipe could not be made or the child did not exit by itself, which
// keeps both apart from a real exit code. The output holds stdout and stderr together.
struct Ran {
    int status = -1;
    std::string output;
};

// Runs a command line in a child whose files may grow to `limit` bytes at most (0: no limit).
// A write past it fails with EFBIG, as one on a full file system fails with ENOSPC.
Ran run(const std::vector<std::string>& args, rlim_t limit = 0) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored just above and stays ignored across execv; by default it would kill
        // the tool before it could report the failed write.
        if (limit > 0) {
            const rlimit r{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer. If it fails, the child leaves
        // with 127 and never returns into the test code.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    Ran r;
    char buffer[4096];
    // Reading ends only when every write end of the pipe is closed, which is why the parent closes
    // its own first. Waiting for the child before reading could block both once the pipe is full.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        r.output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(OutputFile, a_write_past_the_disk_fails_the_commit_and_keeps_the_older_file) {
    TempDir dir;
    write_text(dir.path() / "out", "older");
    const std::string big(64 * 1024, 'x');
    // The limit would hold for the rest of the process, so the write happens in a child. It leaves
    // through _exit with 0 or 1, and the parent turns that code into the expectation.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // The 65536 bytes to be written are sixteen times this limit.
        const rlimit r{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &r);
        std::string error;
        const bool written = write_file(dir.path() / "out", big, error);
        ::_exit(!written && error.find("File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_text(dir.path() / "out"), "older");
    // The single entry shows that the temporary was removed as well.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out"});
}

// Without leave to replace, the commit takes the name only while nothing stands there: a file
// that appeared after the writer began is left as it is, and so is the new one's absence.
TEST(OutputFile, a_commit_without_replace_leaves_a_file_that_appeared_meanwhile) {
    TempDir dir;
    const fs::path target = dir.path() / "out";
    std::string error;
    auto fresh = OutputFile::create(target, error);
    ASSERT_TRUE(fresh) << error;
    ASSERT_TRUE(fresh->write("new"));
    EXPECT_TRUE(fresh->commit(error, false)) << error;
    EXPECT_EQ(read_text(target), "new");

    // The target already holds "new" here, and creating the writer still succeeds: only the commit
    // decides whether the name may be taken.
    auto late = OutputFile::create(target, error);
    ASSERT_TRUE(late) << error;
    ASSERT_TRUE(late->write("newer"));
    // Written between create and commit, with a text of its own, so the last check can tell it
    // from "new" and "newer".
    write_text(target, "appeared");
    EXPECT_FALSE(late->commit(error, false));
    EXPECT_NE(error.find(target.string() + ": is there already; not replaced"), std::string::npos)
        << error;
    EXPECT_EQ(read_text(target), "appeared");
    // The late writer is still in scope, so its temporary must be gone before its destructor runs.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out"});
}

TEST(ToolOutputs, lyricsim_writes_no_part_of_a_trace_frame_or_wav_that_did_not_fit_and_exits_1) {
    const std::string lyricsim = (k_tools / "lyricsim/lyricsim").string();
    const struct {
        const char* option;
        const char* name;
    } cases[] = {{"--trace", "run.jsonl"}, {"--listen", "run.wav"}, {"--render", "frames"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        TempDir dir;
        const fs::path out = dir.path() / c.name;
        // The limit of 512 bytes counts for files, not for the pipe that carries the messages.
        // Each output has to be larger than that, or this run would succeed.
        const Ran r = run({lyricsim, "--no-check", "--content", k_tiny_pack, "--frames", "3",
                           c.option, out.string()},
                          512);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find(out.string()), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("File too large"), std::string::npos) << r.output;
        // With --render the output is a folder that may remain, but without a frame in it; the
        // other two must leave no file at all.
        if (fs::is_directory(out)) {
            EXPECT_TRUE(fs::is_empty(out)) << "a frame half written";
        } else {
            EXPECT_TRUE(fs::is_empty(dir.path())) << "a file half written";
        }
        // The same command without the limit must succeed, which shows that the limit caused the
        // failure and not the arguments.
        const Ran whole = run({lyricsim, "--no-check", "--content", k_tiny_pack, "--frames", "3",
                               c.option, out.string()});
        EXPECT_EQ(whole.status, 0) << whole.output;
    }
}

TEST(ToolOutputs, the_tools_refuse_an_output_that_is_not_a_regular_file_and_leave_it) {
    const std::string video = (k_tools / "lirik_video/lirik-video").string();
    const std::string lyricsim = (k_tools / "lyricsim/lyricsim").string();
    for (const Target& t : targets()) {
        if (t.replaced) continue;
        SCOPED_TRACE(t.what);
        TempDir dir;
        t.make(dir.path());
        const Standing before = standing(dir.path() / "out");
        const std::vector<std::string> names = entries(dir.path());
        const std::string out = (dir.path() / "out").string();
        // The three commands share one folder, which works because each refusal must leave it as
        // it was.
        const std::vector<std::vector<std::string>> runs = {
            {video, "22", out, "--format", "mp4", "--end", "1"},
            {lyricsim, "--no-check", "--content", k_tiny_pack, "--frames", "3", "--trace", out},
            {lyricsim, "--no-check", "--content", k_tiny_pack, "--frames", "3", "--listen", out},
        };
        for (const auto& args : runs) {
            // The last argument but one tells the runs apart: --end for the video tool, --trace
            // and --listen for the other.
            SCOPED_TRACE(args[0] + " " + args[args.size() - 2]);
            // Opening a named pipe for writing normally waits for a reader, and there is none, so
            // a tool that tried it would hang here.
            const Ran r = run(args);
            EXPECT_EQ(r.status, 1) << r.output;
            EXPECT_NE(r.output.find(out + ": is a"), std::string::npos) << r.output;
            EXPECT_EQ(standing(dir.path() / "out").type, before.type);
            EXPECT_EQ(standing(dir.path() / "out").link, before.link);
            EXPECT_EQ(entries(dir.path()), names) << "nothing added";
        }
    }
}

}  // namespace
}  // namespace lirik::files
