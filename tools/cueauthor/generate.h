// Turns one slot's source into the tables the pack holds for it.
#pragma once

#include "cueauthor/song_source.h"
#include "cueauthor/text_metrics.h"

#include <optional>
#include <string>
#include <vector>

namespace cueauthor {

// The player's layout: lines centred on this x, and the cursor grid of 80-unit rows.
inline constexpr int k_centre_x = 425;
inline constexpr int k_wrap_width = 845;
inline constexpr int k_grid_top = 86;
inline constexpr int k_grid_pitch = 80;

struct WordCue {
    Centis time = 0;
    int x = 0;
    int y = 0;
    int grid_row = 0;
    int natural_x = 0;  // the centre of its words before any pinning
    std::string words;
    bool pinned = false;
};

struct WholeSecond {
    int second = 0;
    int flag = 0;
    int step = 0;
};

struct SlotTables {
    int slot = 0;
    std::string row;
    std::optional<std::string> lyrics;     // the block's exact bytes
    std::vector<std::string> block_lines;  // the block split at CR LF
    std::optional<std::vector<Centis>> line_cues;
    std::optional<std::vector<WholeSecond>> whole_seconds;
    std::optional<std::vector<WordCue>> word_cues;
    std::optional<std::vector<int>> page_steps;
    std::vector<CaptionSource> captions;
    std::vector<std::string> notes;  // what the author may want to look at
};

// Throws std::runtime_error naming the source file when the source cannot meet its targets.
SlotTables generate(const SongSource& song, const TextMetrics& font0);

}  // namespace cueauthor
