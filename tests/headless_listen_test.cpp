#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/headless/simulator.h"
#include "platform/mixer/decoder.h"
#include "platform/mixer/mixer_audio.h"
#include "support/packs.h"

namespace lirik::testing {
namespace {

// The track decoded whole from `start_frame`, mono, for comparing with what the mixer played.
std::vector<float> decode_from(const content::Pack& pack, const std::string& track,
                               std::int64_t start_frame, int frames) {
    std::string error;
    const content::TrackDef& def = *pack.track(track);
    auto decoder =
        mixer::Decoder::open(content::PackFile::open(def.file, def.folder), start_frame, error);
    EXPECT_TRUE(decoder) << error;
    std::vector<float> out;
    while (decoder && static_cast<int>(out.size()) < frames) {
        float** planes = nullptr;
        int channels = 0;
        const int got = decoder->read(planes, channels, frames - static_cast<int>(out.size()));
        if (got == 0) break;
        out.insert(out.end(), planes[0], planes[0] + got);
    }
    return out;
}

float worst_difference(const std::vector<float>& heard, std::size_t from,
                       const std::vector<float>& track) {
    float worst = 0;
    for (std::size_t i = 0; i < track.size(); ++i)
        worst = std::max(worst, std::fabs(heard.at(from + i) - track[i]));
    return worst;
}

// Through the real mixer: the song starts at its first sample when the player opens, and the
// replay at frame 200 starts the track anew exactly where the resynchroniser set it.
TEST(ListeningSimulator, plays_the_song_from_its_start_and_the_replay_from_the_clocks_place) {
    const content::Pack* pack = shipped_pack().pack ? &*shipped_pack().pack : nullptr;
    ASSERT_TRUE(pack) << load_errors(shipped_pack());
    headless::SimOptions options;
    options.listen = true;
    std::string error;
    auto sim = headless::Simulator::create(*pack, options, error);
    ASSERT_TRUE(sim) << error;
    sim->step();
    const std::size_t opened = static_cast<std::size_t>(sim->listened()->frames_mixed());
    sim->open_player(22);  // sound33
    const int rate = sim->listened()->format().rate;
    const int per_frame = rate / 30;

    sim->run_frames(199);  // player frames 1..199
    const double replay_start = sim->audio().start_position("sound33");
    const std::size_t replayed = static_cast<std::size_t>(sim->listened()->frames_mixed());
    sim->run_frames(10);

    const std::vector<float>& heard = sim->listened()->output();
    // Past the opening fade-in, the first second is the track itself.
    const std::vector<float> opening = decode_from(*pack, "sound33", per_frame, rate);
    EXPECT_LT(worst_difference(heard, opened + static_cast<std::size_t>(per_frame), opening), 1e-4);
    // Past the crossfade of the replay, it is the track from the start position set in frame 199.
    const auto start = static_cast<std::int64_t>(std::llround(replay_start * rate));
    const std::vector<float> replay =
        decode_from(*pack, "sound33", start + per_frame, 4 * per_frame);
    EXPECT_LT(worst_difference(heard, replayed + static_cast<std::size_t>(per_frame), replay),
              1e-4);
    EXPECT_GT(replay_start, 6.5) << "the clock had run on";
}

}  // namespace
}  // namespace lirik::testing
