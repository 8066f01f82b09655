// Frames of the real app drawn by the real renderer, compared with reviewed pictures. A frame
// that differs is written next to the build for review; a new golden is recorded by copying it
// into tests/data/golden/ with the reason in the commit.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "content/pack.h"
#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/simulator.h"
#include "platform/sdl/surface_target.h"
#include "support/packs.h"

namespace lirik {
namespace {

namespace fs = std::filesystem;
using testing::load_errors;
using testing::shipped_pack;

// A channel may differ by this much (font and scaling rounding); beyond it only a few pixels.
constexpr int k_channel_tolerance = 8;
constexpr double k_outlier_share = 0.0005;

struct Shot {
    const char* name;
    std::function<void(headless::Simulator&)> drive;
};

void PrintTo(const Shot& shot, std::ostream* os) {
    *os << shot.name;
}

// From the list, as the app reaches it after boot.
void open_player(headless::Simulator& sim, int slot) {
    sim.run_frames(2);
    sim.open_player(slot);
}

void run_script(headless::Simulator& sim, const char* script, long frames) {
    sim.set_script(headless::parse_script(script, "shot").events);
    sim.run_frames(frames);
}

const Shot k_shots[] = {
    {"list_top", [](headless::Simulator& sim) { sim.run_frames(15); }},
    {"list_dragged",
     [](headless::Simulator& sim) {
         run_script(sim,
                    "10 press 425 420\n12 move 425 380\n14 move 425 300\n16 move 425 220\n"
                    "18 move 425 150\n20 move 425 120\n",
                    22);
     }},
    {"player_group_a_mid_song",
     [](headless::Simulator& sim) {
         open_player(sim, 1);
         sim.run_frames(30 * 22);
     }},
    {"player_group_b_mid_song",
     [](headless::Simulator& sim) {
         open_player(sim, 22);
         sim.run_frames(30 * 40);
     }},
    {"player_paused",
     [](headless::Simulator& sim) {
         open_player(sim, 3);
         run_script(sim, "150 key 75\n", 155);
     }},
};

SDL_Surface* as_argb(SDL_Surface* s) {
    if (!s) return nullptr;
    SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    return c;
}

// Pixels whose channels differ by more than the tolerance, or -1 when the sizes differ.
long outliers(SDL_Surface* a, SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return -1;
    long n = 0;
    for (int y = 0; y < a->h; ++y) {
        const auto* pa =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + y * a->pitch);
        const auto* pb =
            reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + y * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            for (int shift = 0; shift < 24; shift += 8) {
                const int ca = static_cast<int>((pa[x] >> shift) & 0xFF);
                const int cb = static_cast<int>((pb[x] >> shift) & 0xFF);
                if (std::abs(ca - cb) > k_channel_tolerance) {
                    ++n;
                    break;
                }
            }
        }
    }
    return n;
}

class Screenshot : public ::testing::TestWithParam<Shot> {};

TEST_P(Screenshot, matches_its_reviewed_golden) {
    ASSERT_TRUE(shipped_pack().pack) << load_errors(shipped_pack());
    const content::Pack& pack = *shipped_pack().pack;
    std::string error;
    headless::SimOptions options;
    options.track_seconds = 600;  // every song plays on past the shot
    auto sim = headless::Simulator::create(pack, options, error);
    ASSERT_TRUE(sim) << error;
    GetParam().drive(*sim);

    auto fonts = fonts::TtfFonts::open(pack.fonts, error);
    ASSERT_TRUE(fonts) << error;
    auto target = sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    ASSERT_TRUE(target) << error;
    target->paint(sim->world().last_drawing());

    const fs::path actual_dir = LIRIK_TEST_OUTPUT_DIR;
    fs::create_directories(actual_dir);
    const std::string file = std::string(GetParam().name) + ".png";
    const fs::path golden = fs::path(LIRIK_TEST_DATA_DIR) / "golden" / file;
    SDL_Surface* want = as_argb(IMG_Load(golden.string().c_str()));
    if (!want) {
        ASSERT_TRUE(target->save_png(actual_dir / file, error)) << error;
        FAIL() << "no golden " << golden << "; review " << (actual_dir / file)
               << " and copy it there";
    }
    SDL_Surface* got = as_argb(SDL_DuplicateSurface(target->surface()));
    const long bad = outliers(got, want);
    const long allowed = static_cast<long>(k_outlier_share * got->w * got->h);
    SDL_FreeSurface(got);
    SDL_FreeSurface(want);
    if (bad < 0 || bad > allowed) {
        ASSERT_TRUE(target->save_png(actual_dir / file, error)) << error;
        FAIL() << GetParam().name << ": " << bad << " pixels differ from " << golden << " (allowed "
               << allowed << "); the frame drawn is " << (actual_dir / file);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, Screenshot, ::testing::ValuesIn(k_shots),
                         [](const auto& shot) { return std::string(shot.param.name); });

}  // namespace
}  // namespace lirik
