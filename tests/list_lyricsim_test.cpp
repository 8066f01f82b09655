// The list driven through lyricsim as a user drags and taps it, read from its trace.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/temp_dir.h"

namespace lirik::testing {
namespace {

namespace fs = std::filesystem;

TEST(ListInLyricsim, a_tap_on_row_7_shows_the_player_and_flag_7_in_the_release_frame) {
    const TempDir dir;
    const fs::path script = dir.path() / "row7.script";
    // Drag the list 300 units up (frames 10-12; the drag's release lands on a row and chooses
    // nothing), then tap row 7, whose text now stands at display y 322.
    std::ofstream(script) << "10 press 400 450\n11 move 400 150\n12 release 400 150\n"
                             "20 tap 400 334\n";
    const std::string command = std::string(LIRIK_TOOLS_DIR) +
                                "/lyricsim/lyricsim --no-check --content " + LIRIK_TEST_DATA_DIR +
                                "/packs/tiny --frames 22 --trace - --script " + script.string() +
                                " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

    std::map<long, nlohmann::json> frames;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') {
            nlohmann::json j = nlohmann::json::parse(line);
            frames[j["frame"].get<long>()] = j;
        }
    ASSERT_EQ(frames.size(), 22u) << output;
    EXPECT_EQ(frames[12]["view"]["y"], 300);
    EXPECT_EQ(frames[12]["flags"], nlohmann::json::array());
    EXPECT_FALSE(frames[12].contains("changed_to"));
    EXPECT_FALSE(frames[20].contains("changed_to")) << "the press frame";
    EXPECT_EQ(frames[21]["screen"], "room_menu");
    EXPECT_EQ(frames[21]["changed_to"], "room3");
    EXPECT_EQ(frames[21]["flags"], nlohmann::json::array({7}));
    EXPECT_EQ(frames[22]["screen"], "room3");
}

}  // namespace
}  // namespace lirik::testing
