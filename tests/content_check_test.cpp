/*
 * Tests the pack checker from both sides: the shipped pack must pass it, and copies with one fault
 * each must give a message that names the file, the line where there is one, and the reason. Each
 * entry of the mutation table edits a fresh copy and returns the message it should cause; the test
 * then loads the copy and searches the checker's output for that text. The copy must be changed
 * before it is loaded, because the checker works on the loaded pack. The same errors must also
 * come out when the checker runs step by step. A last test empties the slots folder and looks for
 * the reports of what is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "content/check.h"
#include "content/pack.h"
#include "support/pack_files.h"

namespace lirik::content {
namespace {

using namespace lirik::content::pack_testing;

// A pack without a tracks folder is loaded by its tables alone. A mutation that creates that
// folder therefore switches its copy to the full load, which probes the audio.
LoadResult load_copy(const fs::path& dir) {
    return fs::is_directory(dir / "tracks") ? load_pack(dir, testing::vorbis_probe())
                                            : load_pack_tables(dir);
}

TEST(PackChecker, passes_the_shipped_pack) {
    const LoadResult result = load_copy(k_shipped_pack);
    ASSERT_TRUE(result.pack) << joined(result.errors);
    EXPECT_EQ(joined(check_pack(*result.pack)), "(no errors)\n");
}

// Lyric blocks are edited as lists of lines and written back with CR LF.
void edit_lyrics(const fs::path& file, const std::function<void(std::vector<std::string>&)>& edit,
                 bool final_break) {
    std::vector<std::string> lines = file_lines(file);
    edit(lines);
    std::string bytes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i];
        // The last line gets its break only on request: lines "a" and "b" without a final break
        // become "a", CR LF, "b". A fault can thus be written without changing how the file ends,
        // or by changing nothing else.
        if (i + 1 < lines.size() || final_break) bytes += "\r\n";
    }
    write_bytes(file, bytes);
}

bool ends_with_break(const fs::path& file) {
    const std::string bytes = read_bytes(file);
    return !bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r');
}

// ADD_FAILURE marks the test as failed but does not leave the function, so a search without a
// match goes on with index 0 and the caller edits the first line.
std::size_t index_of_line(const std::vector<std::string>& lines,
                          const std::function<bool(const std::string&)>& match) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (match(lines[i])) return i;
    }
    ADD_FAILURE() << "no such line";
    return 0;
}

std::string at(std::string_view file, int line) {
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

// A fault written into a copy of the shipped pack; returns the text expected after
// "<pack>/" in one of the checker's messages.
struct Mutation {
    const char* what;
    // The result must start with a relative path or file name, since the test appends it to the
    // pack folder with the path operator, and an absolute path would replace that folder.
    std::function<std::string(const fs::path& pack)> apply;
};

// Entry numbers passed to replace_entry count from 0, while the messages count cues from 1: entry
// 4 is "cue 5". The line number it returns goes into the expected message, because an entry's
// number alone does not give its line in the file.
const Mutation k_mutations[] = {
    {"a line cue out of order",
     [](const fs::path& p) {
         const int line = replace_entry(p / "slots/01/line_cues.tsv", 4, "27.5");
         return at("slots/01/line_cues.tsv", line) +
                "cue 5 at 27.5 s and cue 4 at 27.84 s: expected times increasing strictly";
     }},
    {"line cues closer than 0.37 s",
     [](const fs::path& p) {
         const int line = replace_entry(p / "slots/01/line_cues.tsv", 2, "20.9");
         return at("slots/01/line_cues.tsv", line) +
                "cue 3 at 20.9 s and cue 2 at 20.7 s lie 0.2 s apart: expected at least 0.37 s";
     }},
    {"a telling line cue moved",
     [](const fs::path& p) {
         // Only 0.01 s away from the expected 287.09, so the fault lies in the exact value and not
         // in order or spacing.
         const int line = replace_entry(p / "slots/12/line_cues.tsv", 49, "287.1");
         return at("slots/12/line_cues.tsv", line) + "expected cue 50 at 287.09 s, got 287.1";
     }},
    {"slot 11's long line shortened",
     [](const fs::path& p) {
         const fs::path file = p / "slots/11/lyrics.txt";
         edit_lyrics(
             file,
             [](auto& lines) {
                 // Cutting the line of 84 characters to 40 takes it below the limit of 50, which
                 // leaves the line of 77 as the only long one.
                 auto& line = lines[index_of_line(lines, [](auto& l) { return l.size() == 84; })];
                 line = line.substr(0, 40);
             },
             ends_with_break(file));
         return std::string(
             "slots/11/lyrics.txt: expected two lines longer than 50 characters, "
             "of 84 and 77, got 77");
     }},
    {"a long line outside slot 11",
     [](const fs::path& p) {
         const fs::path file = p / "slots/03/lyrics.txt";
         // One character over the limit of 50. The final break is kept, as slot 3 must end with
         // one and its loss is a fault of its own.
         edit_lyrics(
             file, [](auto& lines) { lines[0] = std::string(51, 'a'); }, true);
         return at("slots/03/lyrics.txt", 1) +
                "line of 51 characters: only slot 11's two lines are longer than 50";
     }},
    {"a character that is not ASCII",
     [](const fs::path& p) {
         const fs::path file = p / "slots/02/lyrics.txt";
         // These two bytes are the UTF-8 form of U+00E9, and the message names the character
         // rather than its bytes.
         edit_lyrics(
             file, [](auto& lines) { lines[1] += "\xc3\xa9"; }, ends_with_break(file));
         return at("slots/02/lyrics.txt", 2) + "character U+00E9";
     }},
    {"an ellipsis of slot 15 written as dots",
     [](const fs::path& p) {
         const fs::path file = p / "slots/15/lyrics.txt";
         std::string bytes = read_bytes(file);
         // Replaces the first ellipsis alone, three UTF-8 bytes by three dots, so the count drops
         // from 4 to 3.
         bytes.replace(bytes.find("\xe2\x80\xa6"), 3, "...");
         write_bytes(file, bytes);
         return std::string("slots/15/lyrics.txt: expected 4 ellipses (U+2026), got 3");
     }},
    {"two empty lines between stanzas",
     [](const fs::path& p) {
         std::size_t empty = 0;
         edit_lyrics(
             p / "slots/22/lyrics.txt",
             [&](auto& lines) {
                 empty = index_of_line(lines, [](auto& l) { return l.empty(); });
                 lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(empty), "");
             },
             true);
         return at("slots/22/lyrics.txt", static_cast<int>(empty) + 2) + "two empty lines in a row";
     }},
    {"a final line break lost",
     [](const fs::path& p) {
         edit_lyrics(
             p / "slots/03/lyrics.txt", [](auto&) {}, false);
         return std::string("slots/03/lyrics.txt: expected a final line break after the last line");
     }},
    {"a row without ' - '",
     [](const fs::path& p) {
         write_bytes(p / "slots/01/row.txt", "Judul saja\n");
         return at("slots/01/row.txt", 1) + "expected 'singer - title', got 'Judul saja'";
     }},
    {"a singer on row 21",
     [](const fs::path& p) {
         write_bytes(p / "slots/21/row.txt", "Penyanyi - Judul\n");
         return at("slots/21/row.txt", 1) + "expected the title alone";
     }},
    {"a word cue off the grid",
     [](const fs::path& p) {
         const fs::path file = p / "slots/02/word_cues.tsv";
         auto fields = fields_of(entry_lines(file).at(9).text);
         // Subtracting 46, half a row less than 86, makes the integer division round to the
         // nearest row: y 172 gives 126 / 80 = 1. The new y is then 86 + 80 + 30 = 196, well away
         // from both 166 and 246.
         const int row = (std::stoi(fields.at(2)) - 46) / 80;
         fields[2] = std::to_string(86 + 80 * row + 30);
         const int line = replace_entry(file, 9, fields[0] + "\t" + fields[1] + "\t" + fields[2]);
         return at("slots/02/word_cues.tsv", line) + "y " + fields[2] + " is off the grid";
     }},
    {"a word cue left of the cue before it",
     [](const fs::path& p) {
         const int line = replace_entry(p / "slots/01/word_cues.tsv", 3, "30.97\t470\t88");
         return at("slots/01/word_cues.tsv", line) +
                "x 470 is not right of the cue before it in the same row (x 473)";
     }},
    {"word cues closer than 0.26 s",
     [](const fs::path& p) {
         // Time 33 is 0.06 s after the cue before it, so that cue stands at 32.94 s.
         const int line = replace_entry(p / "slots/01/word_cues.tsv", 6, "33\t256\t172");
         return at("slots/01/word_cues.tsv", line) +
                "cue 7 comes 0.06 s after the cue before it: expected at least 0.26 s";
     }},
    {"a word cue position repeated",
     [](const fs::path& p) {
         const fs::path file = p / "slots/04/word_cues.tsv";
         // Both entries are read before the file changes. The cue keeps its own time and takes
         // only the position of the one before, so the repeated position is what the message is
         // about.
         const auto before = fields_of(entry_lines(file).at(4).text);
         const auto cue = fields_of(entry_lines(file).at(5).text);
         const int line = replace_entry(file, 5, cue[0] + "\t" + before[1] + "\t" + before[2]);
         return at("slots/04/word_cues.tsv", line) + "position (" + before[1] + ", " + before[2] +
                ") repeats an earlier cue";
     }},
    {"a word cue on a blank lyric line",
     [](const fs::path& p) {
         edit_lyrics(
             p / "slots/24/lyrics.txt", [](auto& lines) { lines[1].clear(); }, true);
         return std::string(
             "slots/24/word_cues.tsv: cues on grid row 1 (y 166), where lyric line 2 holds no "
             "text");
     }},
    {"slot 21's cursor rows ending at its last line",
     [](const fs::path& p) {
         const fs::path file = p / "slots/21/word_cues.tsv";
         std::vector<std::string> kept;
         for (const EntryLine& e : entry_lines(file)) {
             // Row 37 stands at 86 + 80 * 37 = 3046. Keeping what lies above 3046 - 40, half a row
             // higher, drops that row and leaves row 36 as the last.
             if (std::stoi(fields_of(e.text).at(2)) < 3046 - 40) kept.push_back(e.text);
         }
         write_lines(file, kept);
         return std::string(
             "slots/21/word_cues.tsv: the cursor's rows end on grid row 36: expected two rows "
             "past the last lyric line, row 37");
     }},
    {"a caption window reversed",
     [](const fs::path& p) {
         const fs::path file = p / "slots/27/captions.tsv";
         const auto fields = fields_of(entry_lines(file).at(0).text);
         const int line = replace_entry(file, 0, "32-21\t" + fields.at(1));
         return at("slots/27/captions.tsv", line) + "window 32-21: expected lower < upper";
     }},
    {"captions out of order",
     [](const fs::path& p) {
         const fs::path file = p / "slots/29/captions.tsv";
         const auto entries = entry_lines(file);
         // Swaps the first two captions. The entries were read beforehand, so the second write
         // still has the old first caption; the message falls on the second, which now starts too
         // early.
         replace_entry(file, 0, entries.at(1).text);
         const int line = replace_entry(file, 1, entries.at(0).text);
         return at("slots/29/captions.tsv", line) + "caption starts before the caption ahead of it";
     }},
    {"a telling caption window moved",
     [](const fs::path& p) {
         const fs::path file = p / "slots/28/captions.tsv";
         const auto fields = fields_of(entry_lines(file).at(8).text);
         // Moves the start by 0.05 s, from 230.15 to 230.1, and leaves the window's end and the
         // text alone.
         const int line = replace_entry(file, 8, "230.1-237\t" + fields.at(1));
         return at("slots/28/captions.tsv", line) +
                "expected caption 9 with first windows 230.15-237";
     }},
    {"a page step missing from slot 3",
     [](const fs::path& p) {
         // Thirteen steps in increasing order, so that the count is at fault and not the order.
         write_lines(p / "slots/03/page_steps.txt", {"12", "54", "67", "74", "81", "107", "150",
                                                     "160", "164", "177", "184", "191", "200"});
         return std::string("slots/03/page_steps.txt: expected 14 page steps, got 13");
     }},
    {"a page step in slot 17's empty block",
     [](const fs::path& p) {
         write_lines(p / "slots/17/page_steps.txt", {"100"});
         return at("slots/17/page_steps.txt", 1) + "expected an empty block: slot 17 never steps";
     }},
    {"page steps out of order",
     [](const fs::path& p) {
         const fs::path file = p / "slots/02/page_steps.txt";
         const int line = replace_entry(file, 1, "36");
         return at("slots/02/page_steps.txt", line) + "second 36 is not after 37";
     }},
    {"the 20-unit whole-second entry moved",
     [](const fs::path& p) {
         const fs::path file = p / "slots/25/whole_seconds.tsv";
         const auto entries = entry_lines(file);
         std::size_t index = 0;
         // The entry is found by its second field, not by a fixed place. If "a30" were gone, at()
         // would throw at the end of the list instead of reading past it.
         while (fields_of(entries.at(index).text).at(1) != "a30")
             ++index;
         const int line = replace_entry(file, index, "46\ta30\t20");
         return at("slots/25/whole_seconds.tsv", line) +
                "expected the 20-unit entry at second 45, got 46";
     }},
    {"a missing table",
     [](const fs::path& p) {
         fs::remove(p / "slots/05/word_cues.tsv");
         return std::string("slots/05/word_cues.tsv: missing file: slot 5 has word cues");
     }},
    {"a table the slot must not have",
     [](const fs::path& p) {
         write_lines(p / "slots/21/line_cues.tsv", {"10"});
         return std::string("slots/21/line_cues.tsv: unexpected file: slot 21 has no line cues");
     }},
    {"a backdrop of the wrong size",
     [](const fs::path& p) {
         const auto entries = entry_lines(p / "images.tsv");
         for (const EntryLine& e : entries) {
             const auto fields = fields_of(e.text);
             if (fields.at(0) != "background1") continue;
             // The small 12 x 5 picture takes the place of the file that images.tsv names, so the
             // table stays correct and the size of the picture is at fault.
             fs::copy_file(k_tiny_pack / "images/dots.png", p / "images" / fields.at(1),
                           fs::copy_options::overwrite_existing);
             return at("images.tsv", e.number) +
                    "background1: expected frames of 850 x 500, got 12 x 5";
         }
         // Reached only when no entry is called background1; the text is not a checker message, so
         // the search for it should fail the test.
         return std::string("background1 listed");
     }},
    {"a track too short",
     [](const fs::path& p) {
         int line = 0;
         for (const EntryLine& e : entry_lines(p / "tracks.tsv")) {
             const auto fields = fields_of(e.text);
             // Creating this folder makes load_copy take the full load, so each track in the table
             // gets a file, not just sound10. All of them last 1.5 s, but the message looked for
             // is that of sound10.
             fs::create_directories(p / "tracks");
             fs::copy_file(k_tiny_pack / "tracks/beep.ogg", p / "tracks" / fields.at(1),
                           fs::copy_options::overwrite_existing);
             if (fields.at(0) == "sound10") line = e.number;
         }
         return at("tracks.tsv", line) +
                "sound10 lasts 1.5 s: expected longer than 283.22 s, which slot 1's tables reach";
     }},
};

TEST(PackChecker, names_file_and_line_of_each_kind_of_fault) {
    for (const Mutation& mutation : k_mutations) {
        SCOPED_TRACE(mutation.what);
        // A new folder for each mutation keeps the faults from adding up.
        TempDir dir;
        copy_pack(k_shipped_pack, dir.path(), false);
        // apply edits the copy while the expected text is built, so this line has to come after
        // copy_pack and before load_copy.
        const std::string expected = (dir.path() / mutation.apply(dir.path())).generic_string();
        const LoadResult result = load_copy(dir.path());
        ASSERT_TRUE(result.pack) << joined(result.errors);
        const std::string errors = joined(check_pack(*result.pack));
        // A substring is enough, because one fault may cause further messages.
        EXPECT_NE(errors.find(expected), std::string::npos)
            << "expected: " << expected << "\ngot:\n"
            << errors;
        // A part at a time, as a page opens, the same errors.
        PackChecking parts(*result.pack);
        // Starts at 1 because the last call of step() returns false and is not counted in the
        // loop. A total above 1 shows that the work was really split.
        int steps = 1;
        while (parts.step())
            ++steps;
        EXPECT_GT(steps, 1);
        EXPECT_EQ(joined(parts.take()), errors);
    }
}

TEST(PackChecker, reports_every_missing_slot_table_of_an_empty_pack) {
    TempDir dir;
    copy_pack(k_tiny_pack, dir.path(), true);
    // The slots folder is put back empty, so that the load succeeds and the gaps are left for the
    // checker to report.
    fs::remove_all(dir.path() / "slots");
    fs::create_directories(dir.path() / "slots");
    const LoadResult result = load_pack(dir.path(), testing::vorbis_probe());
    ASSERT_TRUE(result.pack) << joined(result.errors);
    const std::string errors = joined(check_pack(*result.pack));
    const auto has = [&](const std::string& text) {
        return errors.find((dir.path() / text).generic_string()) != std::string::npos;
    };
    EXPECT_TRUE(has("slots/01/row.txt: missing file: slot 1 has a list row")) << errors;
    EXPECT_TRUE(has("slots/01/line_cues.tsv: missing file: slot 1 has line cues")) << errors;
    EXPECT_TRUE(has("slots/24/page_steps.txt: missing file: slot 24 has a page-step block"));
    EXPECT_TRUE(has("slots/30/captions.tsv: missing file: slot 30 has captions"));
    // Slot 26 has no list row, so its absence must not be reported, unlike that of slot 1.
    EXPECT_FALSE(has("slots/26/row.txt")) << errors;
    EXPECT_TRUE(has("slots: expected 716 line cues in all, got 0")) << errors;
    EXPECT_TRUE(has("images.tsv: missing image background0")) << errors;
    EXPECT_TRUE(has("tracks.tsv: missing track sound38 of slot 30")) << errors;
}

}  // namespace
}  // namespace lirik::content
