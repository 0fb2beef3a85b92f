/*
 * Checks playback of single named clips without a state machine: starting, fading, queueing and
 * stopping. Most tests use a player over the small test clips, call play(), cross_fade() or
 * play_queued(), step it with update(), and compare weights, pose and events. The last two use the
 * game's clips to check real skeletons and the refusal of clips that do not fit.
 */
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/core/log.h"
#include "tests/engine/animation/test_clips.h"

namespace {

using anim_test::x_of;
using engine::ClipPlayer;

// Without a library the clip names are looked up among the game's own clips, which the zombie
// tests below rely on.
ClipPlayer player_of(std::vector<engine::NamedClip> clips, const engine::ClipLibrary* library = nullptr) {
    engine::ClipPlayerDef def;
    def.clips = std::move(clips);
    def.library = library;
    return ClipPlayer(def);
}

// The first name of each pair is the one play() takes, the second is the clip's name in the
// library.
ClipPlayer test_player() {
    return player_of({{"A", "a"}, {"B", "b"}, {"Ramp", "ramp"}, {"Once", "once"}},
                     &anim_test::test_library());
}

TEST(ClipPlayer, PlaysNamedClipsAndRefusesUnknownOnes) {
    engine::set_log_console(false);
    engine::LogCapture log;
    ClipPlayer p = test_player();
    EXPECT_FALSE(p.is_playing());
    EXPECT_TRUE(p.play("Ramp"));
    p.update(0.25f);
    EXPECT_TRUE(p.is_playing("Ramp"));
    EXPECT_FALSE(p.is_playing("A"));
    EXPECT_NEAR(x_of(p.pose()), 0.25f, 1e-5f);
    EXPECT_FALSE(p.play("Run"));
    EXPECT_FALSE(p.cross_fade("Run", 0.3f));
    EXPECT_TRUE(p.is_playing("Ramp")) << "a refused request leaves playback alone";
    EXPECT_TRUE(log.contains(engine::LogLevel::warning, "ClipPlayer::play: no clip named \"Run\""));
    engine::set_log_console(true);
}

TEST(ClipPlayer, CrossFadeMovesTheWeightsOverItsDuration) {
    ClipPlayer p = test_player();
    p.play("A");
    p.update(0.1f);
    p.cross_fade("B", 0.4f);
    // The fade gains 0.1 / 0.4 = 0.25 per update, and x follows the weight because A holds x at 0
    // and B at 1.
    const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (float w : expected) {
        p.update(0.1f);
        EXPECT_NEAR(p.weight("B"), w, 1e-5f);
        EXPECT_NEAR(x_of(p.pose()), w, 1e-5f);
    }
    EXPECT_FALSE(p.is_playing("A")) << "a faded-out clip stops";
    EXPECT_TRUE(p.is_playing("B"));
}

TEST(ClipPlayer, CrossFadingEveryFrameToThePlayingClipKeepsItsTime) {
    // The patrol walker asks for its pose clip every frame.
    ClipPlayer p = test_player();
    p.play("A");
    for (int i = 0; i < 10; ++i) {
        p.cross_fade("Ramp", 0.3f);
        p.update(0.05f);
    }
    // Ten frames of 0.05 s make 0.5 s of a 1 s clip. If each call restarted the clip, its time
    // would never get past one frame and the 0.3 s fade would never finish.
    EXPECT_NEAR(p.normalised_time("Ramp"), 0.5f, 1e-5f);
    EXPECT_NEAR(p.weight("Ramp"), 1.0f, 1e-5f);
    EXPECT_FALSE(p.is_playing("A"));
}

TEST(ClipPlayer, CrossFadeWithoutDurationSwitchesAtOnce) {
    ClipPlayer p = test_player();
    p.play("A");
    p.cross_fade("B", 0.0f);
    p.update(0.01f);
    EXPECT_FALSE(p.is_playing("A"));
    EXPECT_FLOAT_EQ(x_of(p.pose()), 1.0f);
}

TEST(ClipPlayer, QueuedClipStartsWhenTheOneShotEndsAndThePoseHoldsMeanwhile) {
    ClipPlayer p = test_player();
    EXPECT_TRUE(p.play_queued("Once"));  // nothing plays: starts at once
    EXPECT_TRUE(p.is_playing("Once"));
    EXPECT_TRUE(p.play_queued("B"));
    // At 0.6 the one-shot has passed "mid" but not its end, so B keeps waiting.
    p.update(0.6f);
    EXPECT_TRUE(p.is_playing("Once"));
    EXPECT_FALSE(p.is_playing("B"));
    EXPECT_EQ(p.fired_events(), (std::vector<std::string>{"mid"}));
    // 1.2 s is past the end. This update still shows the one-shot's final pose, and B is marked as
    // playing from here on.
    p.update(0.6f);
    EXPECT_FLOAT_EQ(x_of(p.pose()), 1.0f) << "the last frame of the one-shot";
    EXPECT_EQ(p.fired_events(), (std::vector<std::string>{"done"}));
    EXPECT_TRUE(p.is_playing("B"));
    p.update(0.1f);
    EXPECT_FLOAT_EQ(x_of(p.pose()), 1.0f);
    p.stop();
    EXPECT_FALSE(p.is_playing());
}

TEST(ClipPlayer, PatrolWalkerClipsPlayOnTheZombieSkeleton) {
    ClipPlayer p = player_of({{"Run", "zombie_run"}, {"Idle", "zombie_idle"}});
    EXPECT_TRUE(p.play_queued("Idle"));
    p.update(0.1f);
    p.cross_fade("Run", 0.3f);
    // Half of the 0.3 s fade.
    p.update(0.15f);
    ASSERT_FALSE(p.pose().empty());
    EXPECT_EQ(p.pose().skeleton->name(), "zombie");
    EXPECT_TRUE(p.pose().find("Bip001 Head"));
    EXPECT_NEAR(p.weight("Run"), 0.5f, 1e-5f);
}

TEST(ClipPlayer, ClipsOfAnotherSkeletonAreLeftOut) {
    engine::set_log_console(false);
    engine::LogCapture log;
    // One clip that fits, one made for another skeleton and one that does not exist. Here the
    // first clip listed settles the skeleton; the other two are dropped with one log entry each,
    // and the player stays usable.
    ClipPlayer p = player_of({{"Run", "zombie_run"}, {"Aim", "archer_aim"}, {"Nope", "no_such_clip"}});
    EXPECT_TRUE(p.has_clip("Run"));
    EXPECT_FALSE(p.has_clip("Aim"));
    EXPECT_FALSE(p.has_clip("Nope"));
    EXPECT_EQ(log.entries().size(), 2u);
    engine::set_log_console(true);
}

}  // namespace
