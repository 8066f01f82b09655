// The shell as a window steps it, on a surface in memory: the shipped pack, the house ads and
// the real renderer, with the input from a script.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fonts/ttf_metrics.h"
#include "platform/headless/system.h"
#include "platform/mixer/mixer_audio.h"
#include "platform/sdl/shell.h"
#include "platform/sdl/surface_target.h"
#include "platform/sdl/system.h"
#include "runtime/layout.h"
#include "support/packs.h"

namespace lirik {
namespace {

// Each step's input by its number, from 1; an empty frame where the script says nothing.
class ScriptedInput final : public sdl::InputSource {
  public:
    explicit ScriptedInput(std::map<long, InputFrame> frames) : m_frames(std::move(frames)) {}
    std::optional<InputFrame> next() override {
        const auto it = m_frames.find(++m_step);
        return it == m_frames.end() ? InputFrame{} : it->second;
    }

  private:
    std::map<long, InputFrame> m_frames;
    long m_step = 0;
};

InputFrame touch(double x, double y, bool down) {
    InputFrame in;
    in.touch = TouchFrame{down, down, !down, x, y};
    return in;
}

InputFrame key(int code) {
    InputFrame in;
    in.key_releases = {code};
    return in;
}

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b) {
    return a->h == b->h && a->pitch == b->pitch &&
           std::memcmp(a->pixels, b->pixels, static_cast<std::size_t>(a->pitch) * a->h) == 0;
}

// The shell on the shipped pack, painting on `shown`; `expected` paints the world's frames
// beside it, with whatever ads the test puts over them.
struct ShellRig {
    const content::Pack& pack = *testing::shipped_pack().pack;
    std::string error;
    std::unique_ptr<fonts::TtfFonts> fonts = fonts::TtfFonts::open(pack.fonts, error);
    std::unique_ptr<sdl::SurfaceTarget> shown = surface();
    std::unique_ptr<sdl::SurfaceTarget> expected = surface();
    mixer::TrackBank bank{pack.tracks};
    mixer::VirtualMixerAudio audio{bank, mixer::OutputFormat{}, false};
    sdl::DeviceSystem system;
    headless::SeededRandom random{1};
    ScriptedInput input;
    std::optional<sdl::Shell> shell;

    explicit ShellRig(std::map<long, InputFrame> script, house_ads::HouseAdsOptions ads = {})
        : input(std::move(script)) {
        if (shown && expected)
            shell.emplace(
                sdl::ShellParts{pack, *fonts, shown->renderer(), audio, system, random, input},
                ads);
    }
    std::unique_ptr<sdl::SurfaceTarget> surface() {
        if (!fonts) return nullptr;
        return sdl::SurfaceTarget::create(k_layout_width, k_layout_height, pack, *fonts, error);
    }
    // Whether the shell's surface shows the world's last frame with `overlay` over it.
    bool shows(const sdl::Overlay& overlay) {
        expected->renderer().set_overlay(overlay);
        expected->paint(shell->assembly().world().last_drawing());
        return same_pixels(shown->surface(), expected->surface());
    }
};

// Row 1 opens its song, whose banner loads; the song is paused under the ready interstitial
// and Escape closes the card. A window presents each frame once, with the ads as they stood
// when the frame began: what comes up during the world's frame shows from the next one.
TEST(Shell, presents_each_frame_once_with_the_ads_as_they_stood_when_it_began) {
    ASSERT_TRUE(testing::shipped_pack().pack) << testing::load_errors(testing::shipped_pack());
    ShellRig rig({{4, touch(100, 320, true)},
                  {5, touch(100, 320, false)},
                  {120, key(k_key_pause)},
                  {130, key(k_key_back)}});
    ASSERT_TRUE(rig.shell) << rig.error;
    sdl::Shell& shell = *rig.shell;

    std::vector<long> presented_twice, other_ads;
    long banner_loaded = 0, banner_shown = 0, card_up = 0, card_gone = 0;
    for (long frame = 1; frame <= 140; ++frame) {
        const sdl::Overlay at_start = sdl::overlay_of(shell.ads());
        const long presents = shell.renderer().frames_presented();
        ASSERT_TRUE(shell.step()) << "frame " << frame;
        if (shell.renderer().frames_presented() - presents > 1) presented_twice.push_back(frame);
        if (!banner_shown && !rig.shows({})) banner_shown = frame;
        // A frame the card takes shows the ads as the card leaves them.
        if (!rig.shows(at_start.card ? sdl::overlay_of(shell.ads()) : at_start))
            other_ads.push_back(frame);
        if (!banner_loaded && shell.ads().banner_image()) banner_loaded = frame;
        if (!card_up && shell.ads().interstitial_up()) card_up = frame;
        if (card_up && !card_gone && !shell.ads().interstitial_up()) card_gone = frame;
    }
    ASSERT_NE(banner_loaded, 0) << "the player's banner loaded";
    ASSERT_EQ(card_up, 120) << "the pause put the card up";
    ASSERT_EQ(card_gone, 130) << "Escape closed it";
    EXPECT_EQ(presented_twice, std::vector<long>{}) << "frames presented more than once";
    EXPECT_EQ(banner_shown, banner_loaded + 1) << "the banner shows from the frame after it loaded";
    EXPECT_EQ(other_ads, std::vector<long>{}) << "frames painted with other ads than their start's";
}

// On a touch screen the card says how a finger closes it: the pack's second frame of the card,
// which differs from the desktop's.
TEST(Shell, shows_the_card_that_says_how_a_finger_closes_it_on_a_touch_screen) {
    ASSERT_TRUE(testing::shipped_pack().pack) << testing::load_errors(testing::shipped_pack());
    house_ads::HouseAdsOptions finger;
    finger.touch = true;
    ShellRig rig({{4, touch(100, 320, true)}, {5, touch(100, 320, false)}, {120, key(k_key_pause)}},
                 finger);
    ASSERT_TRUE(rig.shell) << rig.error;
    for (long frame = 1; frame <= 121; ++frame)
        ASSERT_TRUE(rig.shell->step()) << "frame " << frame;
    ASSERT_TRUE(rig.shell->ads().interstitial_up());
    sdl::Overlay shown = sdl::overlay_of(rig.shell->ads());
    ASSERT_TRUE(shown.card);
    EXPECT_EQ(shown.card->frame, 1);
    EXPECT_TRUE(rig.shows(shown));
    shown.card->frame = 0;
    EXPECT_FALSE(rig.shows(shown)) << "the touch card reads as the desktop's";
}

}  // namespace
}  // namespace lirik
