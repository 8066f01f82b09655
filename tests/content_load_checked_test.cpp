// What a program that runs the pack takes: a pack loaded and then checked, refused the one way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/load_checked.h"
#include "content/pack.h"
#include "support/pack_files.h"

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

// A pack the checker refuses is handed over no more than one the loader refuses.
TEST(LoadChecked, hands_over_only_a_pack_that_loads_and_passes_the_checker) {
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;
        const char* error;  // in the errors, after the folder; none: the pack is handed over
    };
    const Case cases[] = {
        {"no folder", [](const fs::path& d) { return d / "none"; }, "none"},
        {"a pack that loads but has no slot tables",
         [](const fs::path& d) {
             copy_pack(k_tiny_pack, d, true);
             fs::remove_all(d / "slots");
             fs::create_directories(d / "slots");
             return d;
         },
         "slots/01/row.txt: missing file: slot 1 has a list row"},
        {"the shipped pack", [](const fs::path&) { return k_shipped_pack; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path pack = c.make(dir.path());
        const LoadResult result = load_checked(pack, testing::vorbis_probe());
        if (!c.error) {
            EXPECT_TRUE(result.pack);
            EXPECT_EQ(joined(result.errors), "(no errors)\n");
            continue;
        }
        EXPECT_FALSE(result.pack);
        const std::string errors = joined(result.errors);
        EXPECT_NE(errors.find((dir.path() / c.error).generic_string()), std::string::npos)
            << errors;
    }
}

TEST(LoadChecked, a_refusal_gives_each_error_a_line_then_names_the_program_and_the_pack) {
    const std::vector<LoadError> errors{{"p/rows.tsv", 3, "expected a row"},
                                        {"p/images.tsv", 0, "missing image sprite6"}};
    EXPECT_EQ(refusal("lyricsim", "p", errors, " (--no-check runs it unchecked)"),
              "p/rows.tsv:3: expected a row\n"
              "p/images.tsv: missing image sprite6\n"
              "lyricsim: the content pack at p is not valid (--no-check runs it unchecked)\n");
    EXPECT_EQ(refusal("lirik", "my pack", {}),
              "lirik: the content pack at 'my pack' is not valid\n")
        << "a folder name with a space is quoted";
}

}  // namespace
}  // namespace lirik::content
