// The animation testbed scene: a zombie rig walking by root motion, with music playing.
#include <gtest/gtest.h>

#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace engine {
namespace {

TEST(AnimationTestbed, ZombieWalksAndMusicPlays) {
    set_log_console(false);
    // Types and assets are registered before the check, so the scene's component and clip names
    // have something to resolve to.
    register_animation_types();
    register_audio_types();
    ContentLibrary library(ContentLibrary::default_root());
    register_animation_assets(library);
    register_audio_assets(library);
    ASSERT_TRUE(library.check_file("scenes/AnimationTestbed.json").empty());

    World world;
    world.set_content(&library);
    world.add_system<AnimationSystem>();
    auto& audio = world.add_system<AudioSystem>();
    // Capturing starts before the load, so the loops at the end also cover messages from loading.
    LogCapture log;
    ASSERT_TRUE(world.load_scene("AnimationTestbed"));

    Object* walker = world.find("Walker");
    ASSERT_NE(walker, nullptr);
    auto* anim = walker->get_component<AnimatorComponent>();
    ASSERT_NE(anim, nullptr);
    Object* foot = walker->find_child("Bip001/Bip001 Pelvis/Bip001 R Thigh/Bip001 R Calf/Bip001 R Foot");
    ASSERT_NE(foot, nullptr);

    const glm::vec3 start = walker->position();
    std::vector<glm::vec3> feet;
    for (int i = 0; i < 120; ++i) {
        world.step_frame(1.0f / 60.0f);
        feet.push_back(foot->position());
    }
    EXPECT_EQ(anim->current_state_name(), "Walk");
    // 120 steps of 1/60 s make 2 s, or about 2 m at walking speed; the lower limit leaves half a
    // metre of slack.
    EXPECT_GT(walker->position().z - start.z, 1.5f) << "two seconds of walking at 1 m/s";
    // These samples are half a second apart and show that the sampled pose reaches the bone
    // objects in the scene, not just the animator.
    EXPECT_GT(glm::length(feet[10] - feet[40]), 0.05f);

    auto* music = world.find("Music")->get_component<AudioSource>();
    ASSERT_NE(music, nullptr);
    EXPECT_TRUE(music->is_playing());
    EXPECT_GT(audio.output().last_peak(), 0.0f);
    EXPECT_EQ(audio.listener(), world.find("Main Camera"));
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.level, LogLevel::error) << e.text;
    // Warnings fail the test too, so the scene has to load and run without either kind of message.
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.level, LogLevel::warning) << e.text;
}

}  // namespace
}  // namespace engine
