#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/pack_files.h"

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

const std::string k_lyricpack = std::string(LIRIK_TOOLS_DIR) + "/lyricpack/lyricpack";

struct ToolRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

ToolRun lyricpack(const std::string& args) {
    ToolRun run;
    FILE* pipe = ::popen((k_lyricpack + " " + args + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        run.output.append(buffer, n);
    }
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

TEST(Lyricpack, exits_2_on_a_usage_error) {
    for (const char* args : {"", "inspect", "check a b", "check --tracks"}) {
        const ToolRun run = lyricpack(args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.output.find("usage: lyricpack check [DIR]"), std::string::npos) << args;
    }
}

TEST(Lyricpack, prints_each_fault_as_file_line_message_and_exits_1) {
    TempDir dir;
    copy_pack(k_tiny_pack, dir.path(), true);
    write_bytes(dir.path() / "slots/01/word_cues.tsv", "29.87\t395\t89\nabc\n");
    const ToolRun broken = lyricpack("check " + dir.path().string());
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find(dir.path().string() +
                                 "/slots/01/word_cues.tsv:2: expected 'time x y', got 'abc'"),
              std::string::npos)
        << broken.output;

    // The tiny pack loads but is far from the catalogue: the checker speaks.
    const ToolRun unchecked = lyricpack("check " + k_tiny_pack.string());
    EXPECT_EQ(unchecked.status, 1);
    EXPECT_NE(unchecked.output.find(k_tiny_pack.string() +
                                    "/slots/01/line_cues.tsv: expected 48 line cues, got 3"),
              std::string::npos)
        << unchecked.output;
}

// Export times what the app would play, so it refuses a pack that loads but that the checker
// refuses, as the app does.
TEST(Lyricpack, export_refuses_a_pack_the_checker_refuses) {
    const ToolRun run = lyricpack("export 1 --format srt --content " + k_tiny_pack.string());
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_NE(run.output.find("expected 48 line cues, got 3"), std::string::npos) << run.output;
    EXPECT_NE(
        run.output.find("lyricpack: the content pack at " + k_tiny_pack.string() + " is not valid"),
        std::string::npos)
        << run.output;
}

// The page's build recompresses the pack's images and keeps a copy only if it decodes to the
// same pixels: an interlaced copy of an image is the same, another image or a broken file is not.
TEST(Lyricpack, same_pixels_compares_what_two_images_decode_to) {
    const std::string suite = std::string(LIRIK_TEST_DATA_DIR) + "/pngsuite/";
    TempDir dir;
    const std::string cut = (dir.path() / "cut.png").string();
    write_bytes(cut, "\x89PNG\r\n\x1A\n");
    const struct {
        std::string a, b;
        int status;
        std::string said;
    } cases[] = {
        {suite + "basn6a08.png", suite + "ibasn6a08.png", 0, ""},
        {suite + "basn3p08.png", suite + "ibasn3p08.png", 0, ""},
        {suite + "basn6a08.png", suite + "basn6a16.png", 1, "pixels unlike those of"},
        {suite + "basn2c08.png", suite + "basn0g08.png", 1, "pixels unlike those of"},
        {suite + "basn2c08.png", cut, 1, cut + ": "},
        {suite + "basn2c08.png", suite + "missing.png", 1, "missing.png: cannot read the file"},
    };
    for (const auto& c : cases) {
        const ToolRun run = lyricpack("same-pixels " + c.a + " " + c.b);
        EXPECT_EQ(run.status, c.status) << c.a << " " << c.b << "\n" << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
    }
    EXPECT_EQ(lyricpack("same-pixels " + suite + "basn2c08.png").status, 2);
}

TEST(Lyricpack, prints_a_summary_and_exits_0_on_the_shipped_pack) {
    const ToolRun run = lyricpack("check");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("ok: 30 slots, 25 rows, 716 line cues"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace lirik::content
