// Checks what the tool wrote against every count, range and rule the sources and the pack promise.
#pragma once

#include "cueauthor/generate.h"
#include "cueauthor/song_source.h"
#include "cueauthor/text_metrics.h"

#include <string>
#include <vector>

namespace cueauthor {

struct Fonts {
    const TextMetrics& font0;
    const TextMetrics& font1;
};

// Each failure names the slot and what is wrong; empty when all holds.
std::vector<std::string> verify(const PackSource& pack, const std::vector<SongSource>& songs,
                                const std::vector<SlotTables>& tables, const Fonts& fonts);

}  // namespace cueauthor
