/*
 * Exercises pausing and resuming on the player screen and what follows from it: the jalan flag (1
 * while paused), the gerak counter, the audio, the interstitial calls and the images of button and
 * icon. Input is scheduled by frame number, then the run is advanced and the state read after the
 * frame. The recorded calls are those of the latest frame, so a check on a call has to stop at
 * exactly the frame concerned. The icon test does without the controls and sets the flag directly.
 */
#include <gtest/gtest.h>

#include "player/register.h"
#include "support/player_run.h"
#include "support/test_world.h"

namespace lirik::testing {
namespace {

enum class Control { key, button };

struct GerakCase {
    const char* name;
    Control pause_by;
    long pause_at;
    Control resume_by;
    long resume_at;
    std::vector<std::pair<long, double>> expect;  // player frame, gerak after it
};

void toggle(PlayerRun& run, Control by, long at) {
    if (by == Control::key)
        run.pause_key(at);
    else
        run.tap_button(at);
}

// The counter rises in frames 30 and 60 before every pause below.
TEST(WholeSecondCounter, follows_the_control_that_resumed) {
    // A resume by the key starts a fresh 30-frame countdown; one by the button leaves the old
    // countdown as it is. The old one goes on during a pause, and if it runs out while paused,
    // here in frame 90, nothing starts it again. So a button resume in 85 still gets the rises of
    // 90 and 120, one in 101 gets none, and a key resume in 85 gets them in 115 and 145.
    const GerakCase cases[] = {
        {"key and key: frozen, then 30 frames after the resume",
         Control::key,
         70,
         Control::key,
         140,
         {{69, 2}, {90, 2}, {169, 2}, {170, 3}, {200, 4}}},
        {"a long pause resumed by the button: never again",
         Control::key,
         70,
         Control::button,
         140,
         {{170, 2}, {400, 2}}},
        {"a long pause through the button resumed by the button",
         Control::button,
         70,
         Control::button,
         101,
         {{400, 2}}},
        {"a short pause resumed by the button keeps the old rhythm",
         Control::key,
         70,
         Control::button,
         85,
         {{89, 2}, {90, 3}, {119, 3}, {120, 4}}},
        {"a pause through the button resumed by the key starts afresh",
         Control::button,
         70,
         Control::key,
         85,
         {{90, 2}, {114, 2}, {115, 3}, {145, 4}}},
    };
    for (const GerakCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRun run(1);
        run.add_tap_button();
        toggle(run, c.pause_by, c.pause_at);
        toggle(run, c.resume_by, c.resume_at);
        run.run_to(c.pause_at);
        // Without a pause in effect the values below would describe an undisturbed counter, so a
        // failure ends the test here.
        ASSERT_EQ(run.globals().jalan, 1);
        for (const auto& [frame, gerak] : c.expect) {
            run.run_to(frame);
            EXPECT_EQ(run.globals().gerak, gerak) << "after frame " << frame;
        }
        // Each case's last expected frame lies after its resume, so the flag must be down again
        // even where the counter has stopped for good.
        EXPECT_EQ(run.globals().jalan, 0);
    }
}

TEST(WholeSecondCounter, keeps_rising_every_30_frames_while_never_paused) {
    PlayerRun run(1);
    run.run_to(29);
    EXPECT_EQ(run.globals().gerak, 0);
    run.run_to(30);
    EXPECT_EQ(run.globals().gerak, 1);
    // Shows that the rhythm doesn't drift: a period of 31 frames would give 29 rises here instead
    // of 30.
    run.run_to(900);
    EXPECT_EQ(run.globals().gerak, 30);
}

TEST(PauseKey, toggles_when_the_finger_lifts_not_while_it_holds) {
    PlayerRun run(1);
    // The finger goes down in frame 10 and lifts in frame 40, at x 800 and y 450.
    run.touch(10, 40, 800, 450);
    run.run_to(39);
    EXPECT_EQ(run.globals().jalan, 0) << "held since frame 10";
    run.run_to(40);
    EXPECT_EQ(run.globals().jalan, 1);
    run.tap_key(60);
    run.run_to(60);
    EXPECT_EQ(run.globals().jalan, 0);
}

TEST(PauseKey, a_release_outside_the_key_does_nothing) {
    PlayerRun run(1);
    // The same height as the touch that works above but 100 further left, so x alone puts it
    // outside the key.
    run.touch(10, 11, 700, 450);
    run.run_to(20);
    EXPECT_EQ(run.globals().jalan, 0);
}

TEST(TapButton, toggles_on_a_release_over_it_and_shows_the_frame_of_the_new_state) {
    PlayerRun run(1);
    run.add_tap_button();
    // Gives -1 when there is no button, a value that none of the checks expects, so a missing
    // button can't pass for frame 0.
    const auto button_frame = [&] {
        for (const auto& e : run.world().entities())
            if (e->kind() == "pasu_ya") return e->image.frame;
        return -1;
    };
    run.tap_button(10);
    run.tap_button(20);
    run.run_to(9);
    EXPECT_EQ(button_frame(), 0);
    run.run_to(10);
    EXPECT_EQ(run.globals().jalan, 1);
    EXPECT_EQ(button_frame(), 1) << "its step follows the flag set in the same frame";
    run.run_to(20);
    EXPECT_EQ(run.globals().jalan, 0);
    EXPECT_EQ(button_frame(), 0);
}

TEST(PauseControls, every_pause_asks_for_the_interstitial_and_no_resume_does) {
    headless::SimOptions options;
    // With loads left unanswered no interstitial becomes ready, which separates the status request
    // of a pause from the showing of an ad.
    options.ads.outcome = headless::AdScript::Outcome::silent;
    PlayerRun run(1, options);
    run.add_tap_button();
    // The taps alternate pause and resume: pauses in 20, 60 and 100, resumes in 40, 80 and 120.
    // Both controls take both parts, and the last pair mixes them.
    run.pause_key(20);
    run.pause_key(40);
    run.tap_button(60);
    run.tap_button(80);
    run.tap_key(100);
    run.tap_button(120);
    // Advances one frame at a time so that a request in a frame between the taps is noticed too.
    for (long n = 1; n <= 130; ++n) {
        run.run_to(n);
        const bool pause = n == 20 || n == 60 || n == 100;
        EXPECT_EQ(run.count_calls_starting("ad_status"), pause ? 1 : 0) << "frame " << n;
        EXPECT_FALSE(run.called("ad_show")) << "no load is ever answered";
    }
}

TEST(PauseControls, a_pause_on_android_shows_a_ready_interstitial) {
    headless::SimOptions options;
    options.os = Os::android;
    options.ads = {headless::AdScript::Outcome::ok, 5};
    PlayerRun run(1, options);
    // Asked for before the first frame, so that the interstitial is ready by the pause in frame
    // 20.
    run.sim().ads().load_interstitial();
    run.pause_key(20);
    run.pause_key(30);
    run.run_to(19);
    EXPECT_EQ(run.sim().ads().shows(), 0);
    run.run_to(20);
    EXPECT_TRUE(run.called("ad_status Ready"));
    EXPECT_TRUE(run.called("ad_show"));
    EXPECT_EQ(run.sim().ads().shows(), 1);
    run.run_to(30);
    EXPECT_FALSE(run.called("ad_show"));
}

TEST(AudioFollower, pauses_all_audio_in_the_pause_frame_and_resumes_it_in_the_resume_frame) {
    PlayerRun run(1);
    run.pause_key(10);
    run.pause_key(50);
    run.run_to(9);
    // The follower gives its order in running frames too, although nothing has been paused yet.
    EXPECT_TRUE(run.called("resume_all"));
    run.run_to(10);
    EXPECT_TRUE(run.called("pause_all"));
    EXPECT_TRUE(run.sim().audio().paused());
    // A copy from the pause frame itself; finding the same positions 39 frames later shows that
    // the track stood still meanwhile.
    const std::vector<double> held = run.sim().audio().positions("sound10");
    run.run_to(49);
    EXPECT_TRUE(run.called("pause_all")) << "repeated every frame";
    EXPECT_EQ(run.sim().audio().positions("sound10"), held);
    run.run_to(50);
    EXPECT_TRUE(run.called("resume_all"));
    EXPECT_FALSE(run.sim().audio().paused());
}

// The icon on a bare screen whose view a probe scrolls down.
TEST(PauseIcon, draws_the_frame_of_the_state_at_its_offset_from_the_view) {
    TestWorld t;
    player::register_kinds(t.kinds);
    t.add_kind("camera", [](Probe& p) { p.step = [](Probe&, Context& c) { c.view().y = 300; }; });
    ScreenDef screen;
    screen.name = "room3";
    screen.placed = {placed("camera"), placed("draw_pause")};
    t.start({screen});
    // The flag's value is also the image frame: 0 while running, 1 while paused.
    for (double jalan : {0.0, 1.0}) {
        t.globals.jalan = jalan;
        t.frame();
        ASSERT_EQ(t.world->last_drawing().ops.size(), 1u);
        const auto& icon = std::get<ImageOp>(t.world->last_drawing().ops[0].what);
        EXPECT_EQ(icon.image, "sprite5");
        EXPECT_EQ(icon.frame, static_cast<int>(jalan));
        EXPECT_EQ(icon.x, 750);
        // The view stands 300 down when the icon is drawn, so 710 is the icon's own offset of 410
        // plus 300.
        EXPECT_EQ(icon.y, 710);
    }
}

TEST(PauseKey, ends_with_the_player_screen) {
    PlayerRun run(1);
    ASSERT_EQ(run.world().on_screen_keys().size(), 1u);
    run.back(5);
    // The list appears five frames after Back is released, so the release in frame 5 brings it in
    // frame 10.
    run.run_to(10);
    ASSERT_EQ(run.world().screen_name(), "room_menu");
    EXPECT_TRUE(run.world().on_screen_keys().empty());
}

}  // namespace
}  // namespace lirik::testing
