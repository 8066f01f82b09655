// Laying out the longest lyric block (slot 24) with the real font metrics: afresh, as every
// frame did before, and through the cache, as a frame does while the block is unchanged.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "content/pack.h"
#include "platform/fonts/ttf_metrics.h"
#include "player/lyric_sheet.h"
#include "runtime/text_layout.h"

namespace {

using namespace lirik;

struct Block {
    content::Pack pack;
    std::unique_ptr<fonts::TtfFonts> fonts;
    std::string text;
    DrawState state;

    Block() {
        content::LoadResult loaded = content::load_pack_tables(LIRIK_CONTENT_DIR);
        std::string error;
        if (loaded.pack) fonts = fonts::TtfFonts::open(loaded.pack->fonts, error);
        if (!fonts || !loaded.pack->slots[24].lyrics) {
            std::cerr << "no usable content pack " << error << "\n";
            std::abort();
        }
        pack = std::move(*loaded.pack);
        text = *pack.slots[24].lyrics;
        state.halign = HAlign::centre;
    }
    TextBlock block() const { return TextBlock{text, 425, 120, player::k_sheet_wrap, 30}; }
};

void layout_long_block_afresh(benchmark::State& state) {
    Block b;
    for (auto _ : state)
        benchmark::DoNotOptimize(layout_text(b.block(), b.state, *b.fonts));
}
BENCHMARK(layout_long_block_afresh)->Unit(benchmark::kMicrosecond);

void layout_long_block_cached(benchmark::State& state) {
    Block b;
    TextLayoutCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.layout(b.block(), b.state, *b.fonts));
}
BENCHMARK(layout_long_block_cached)->Unit(benchmark::kMicrosecond);

}  // namespace
