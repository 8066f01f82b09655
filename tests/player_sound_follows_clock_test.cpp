// The player heard through the real mixer on the frame clock: every replay starts one frame
// behind the clock, nothing of the track sounds after Back, and a resume goes on from the sample
// where the pause began. Each row is a visit that broke one of these.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/mixer/mixer_audio.h"
#include "support/player_run.h"

namespace lirik::testing {
namespace {

struct Visit {
    const char* name;
    int slot;
    long frames;                   // player frames to run
    std::vector<long> pause_keys;  // player frames of pause key releases
    std::optional<long> back;      // player frame of a Back release
    int replays;                   // replays the visit must show
    int resumes;                   // resumes the visit must show
};

void PrintTo(const Visit& visit, std::ostream* os) {
    *os << visit.name;
}

class SoundFollowsClock : public ::testing::TestWithParam<Visit> {};

TEST_P(SoundFollowsClock,
       replays_one_frame_behind_the_clock_stays_silent_after_back_and_resumes_in_place) {
    const Visit& visit = GetParam();
    const content::LoadResult& shipped = shipped_pack();
    ASSERT_TRUE(shipped.pack) << load_errors(shipped);
    headless::SimOptions options;
    options.listen = true;
    PlayerRun run(visit.slot, options, *shipped.pack);
    for (long at : visit.pause_keys)
        run.pause_key(at);
    if (visit.back) run.back(*visit.back);

    const std::string track(catalogue::slot_info(visit.slot).track);
    const mixer::VirtualMixerAudio& heard = *run.sim().listened();
    const int rate = heard.format().rate;
    const int per_frame = rate / 30;
    const int fade = static_cast<int>(std::lround(rate * 0.004));
    ASSERT_EQ(rate % 30, 0) << "whole output frames per frame keep the positions exact";

    int replays = 0, resumes = 0;
    std::optional<std::int64_t> silent_from;  // output sample from which all is silence
    std::optional<double> paused_at;          // where the track stood as the pause began
    double clock_before = run.globals().waktu;
    bool was_paused = false;
    std::vector<double> before = heard.positions(track);
    while (run.frame() < visit.frames) {
        const std::int64_t mixed_before = heard.frames_mixed();
        run.step();
        const long frame = run.frame();
        const std::vector<double> now = heard.positions(track);
        const bool paused = run.globals().paused();

        for (const std::string& call : run.calls()) {
            if (call.rfind("play ", 0) != 0) continue;
            EXPECT_FALSE(silent_from) << "frame " << frame << ": " << call << " after Back";
            ++replays;
            EXPECT_EQ(call, play_call(track, clock_before))
                << "frame " << frame << ": one frame behind the clock";
            const auto start = static_cast<std::int64_t>(std::llround(clock_before * rate));
            EXPECT_EQ(now, (std::vector<double>{static_cast<double>(start + per_frame)}))
                << "frame " << frame << ": the replayed voice starts at its start position";
        }
        if (visit.back && frame == *visit.back) silent_from = mixed_before + fade;
        if (paused && !was_paused && !before.empty()) paused_at = before.front();
        if (!paused && was_paused && paused_at) {
            ++resumes;
            EXPECT_EQ(now, (std::vector<double>{*paused_at + per_frame}))
                << "frame " << frame << ": resumed where the pause began";
        }
        was_paused = paused;
        clock_before = run.globals().waktu;
        before = now;
    }
    EXPECT_EQ(replays, visit.replays);
    EXPECT_EQ(resumes, visit.resumes);
    if (visit.back) {
        ASSERT_TRUE(silent_from);
        EXPECT_FALSE(run.on_player()) << "the list came";
        const std::vector<float>& out = heard.output();
        ASSERT_LT(*silent_from, static_cast<std::int64_t>(out.size()));
        for (auto i = static_cast<std::size_t>(*silent_from); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0F) << "sample " << i << " after Back's fade";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Visits, SoundFollowsClock,
    ::testing::Values(
        Visit{"two_replays_running", 22, 610, {}, std::nullopt, 2, 0},
        Visit{"a_group_a_song_replayed", 3, 210, {}, std::nullopt, 1, 0},
        Visit{"short_pauses_before_the_first_replay",
              22,
              210,
              {50, 51, 100, 110, 150, 152},
              std::nullopt,
              1,
              3},
        Visit{"a_pause_over_the_first_stop", 3, 610, {150, 260}, std::nullopt, 1, 1},
        Visit{"back_five_frames_before_a_replay", 22, 210, {}, 195, 0, 0},
        Visit{"back_the_frame_before_a_replay", 3, 210, {}, 199, 0, 0},
        Visit{"back_after_a_pause_and_resume_before_a_replay", 22, 210, {180, 190}, 197, 0, 1}),
    [](const ::testing::TestParamInfo<Visit>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace lirik::testing
