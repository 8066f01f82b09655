// The hand-written source of one slot: its row, its lyrics with stanza breaks, the targets its
// tables must meet and the cues that are fixed by hand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cueauthor {

// Times are whole hundredths of a second throughout, so sums and gaps stay exact.
using Centis = int;

struct LyricLine {
    std::string text;
    bool ghost = false;          // timed and cued, but not part of the written block
    bool starts_stanza = false;  // a blank line stood before it in the source
};

struct LineTargets {
    int count = 0;
    Centis first = 0;
    Centis last = 0;
};

struct WordTargets {
    int count = 0;
    Centis earliest = 0;
    Centis last = 0;
    int x_min = 0;
    int x_max = 0;
    int y_min = 0;
    int y_max = 0;
};

struct WordPin {
    int cue = 0;  // 1-based
    Centis time = 0;
    int x = 0;
    int y = 0;
    bool late = false;  // stands outside the time order (the cue before its neighbours)
};

struct PageTargets {
    int count = 0;
    int first = 0;
    int last = 0;
};

struct WholeSecondTargets {
    int count = 0;
    int first = 0;
    int last = 0;
    std::optional<int> extra;  // the second of the 20-unit entry
};

struct CaptionSource {
    std::vector<std::pair<Centis, Centis>> windows;
    std::string text;
};

struct CaptionTargets {
    int captions = 0;
    int windows = 0;
    int min_lines = 0;
    int max_lines = 0;
    Centis earliest = 0;
    Centis latest = 0;
    int with_four = 0;
    int with_three = 0;
    int with_two = 0;
};

struct BlockForm {
    int text_lines = 0;
    int empty_lines = 0;
    int positions = 0;
    bool final_crlf = false;
};

struct SongSource {
    std::filesystem::path file;
    int slot = 0;
    std::string row;
    std::optional<BlockForm> form;
    std::vector<LyricLine> lines;

    std::optional<LineTargets> line_targets;
    std::vector<std::pair<int, Centis>> line_pins;        // cue, time
    std::vector<std::pair<int, Centis>> line_fixed_gaps;  // cue, gap to the next cue

    std::optional<WordTargets> word_targets;
    std::vector<WordPin> word_pins;
    std::vector<std::pair<int, int>> row_sizes;  // used row (0-based), cues in it

    std::optional<PageTargets> page_targets;
    std::vector<int> page_list;   // the whole block, given by hand
    std::vector<int> page_pairs;  // seconds s where s and s + 1 both step

    std::optional<WholeSecondTargets> whole_targets;

    std::optional<CaptionTargets> caption_targets;
    std::vector<CaptionSource> captions;

    double line_tempo = 0.0;  // seconds per syllable; 0 lets the tool choose
    double word_tempo = 0.0;
};

struct PackSource {
    struct Font {
        std::string name;
        std::string file;
        int size = 0;
        std::string hinting;
    };
    std::vector<Font> fonts;
    int line_cue_total = 0;
    int word_cue_total = 0;
    int page_step_total = 0;
    Centis longest_line_gap = 0;
    Centis shortest_line_gap = 0;
};

// Parse errors name the file and line: "songs/07.song:12: ...".
struct SourceError {
    std::string message;
};

SongSource read_song(const std::filesystem::path& file);  // throws SourceError
PackSource read_pack(const std::filesystem::path& file);  // throws SourceError

Centis parse_centis(const std::string& text);  // "16.37" -> 1637; throws SourceError
std::string format_centis(Centis value);       // 1637 -> "16.37", 2070 -> "20.7", 5700 -> "57"

}  // namespace cueauthor
