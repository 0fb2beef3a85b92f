// Audio sources on scene objects, the audio system, one-shot objects and the scene-file fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace engine {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

/// A steady tone of `seconds`, loud enough to see in the null output's peak.
std::string tone_recipe(double seconds, bool loop = false) {
    // The loop key is written only when wanted, so the plain recipes also exercise its default.
    // The duration comes out with six decimals, such as 0.500000, which is valid JSON.
    return R"({"duration": )" + std::to_string(seconds) + (loop ? R"(, "loop": true)" : "") +
           R"(, "parts": [{"wave": "square", "frequency": 220, "volume": 0.5}]})";
}

// Gives each test its own world and a temporary content folder with three short sounds: beep of
// 0.5 s, hum of 0.25 s that loops, and tick of 0.1 s. The expected times and counts in the tests
// follow from these lengths.
struct AudioSceneTest : ::testing::Test {
    void SetUp() override {
        set_log_console(false);
        // SetUp runs for every test, but the static initialiser runs once per process, so the
        // types are registered a single time.
        static bool registered = (register_audio_types(), true);
        (void)registered;
        // The process id keeps test processes that run side by side from deleting each other's
        // files.
        dir = std::filesystem::path(::testing::TempDir()) /
              ("deadeye_audio_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "sounds");
        std::filesystem::create_directories(dir / "scenes");
        std::filesystem::create_directories(dir / "templates");
        write("sounds/beep.json", tone_recipe(0.5));
        write("sounds/hum.json", tone_recipe(0.25, true));
        write("sounds/tick.json", tone_recipe(0.1));
        AudioSystemDef def;
        def.sound_folder = (dir / "sounds").string();
        audio = &world.add_system<AudioSystem>(def);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // anything reads it.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    void run(float seconds) {
        // Rounds instead of truncating, because a quotient such as 0.1 s over 1/60 s may land just
        // below 6 and lose a frame.
        int frames = static_cast<int>(std::lround(seconds / kFrame));
        for (int i = 0; i < frames; ++i) world.step_frame(kFrame);
    }
    AudioSource& source_on(const std::string& name, const std::string& clip, bool play_on_awake = false) {
        // Construction is deferred so that the clip and the awake flag are set before the object
        // wakes. With immediate creation, play on awake would run with neither in place.
        Object& o = world.create_object_deferred(name);
        auto& s = o.add_component<AudioSource>();
        s.clip = {clip};
        s.play_on_awake = play_on_awake;
        world.finish_construction(o);
        return s;
    }

    std::filesystem::path dir;
    World world;
    // Owned by the world, which outlives every use of it in a test.
    AudioSystem* audio = nullptr;
};

TEST_F(AudioSceneTest, SceneSourcePlaysOnAwakeThroughTheNullOutput) {
    write("scenes/Room.json", R"({"objects": [
      {"name": "Music", "components": [{"type": "AudioSource", "clip": "hum", "loop": true, "volume": 0.8}]},
      {"name": "Quiet", "components": [{"type": "AudioSource", "clip": "beep", "playOnAwake": false}]}]})");
    ContentLibrary library(dir);
    register_audio_assets(library, (dir / "sounds").string());
    world.set_content(&library);
    ASSERT_TRUE(world.load_scene("Room"));
    auto* music = world.find("Music")->get_component<AudioSource>();
    auto* quiet = world.find("Quiet")->get_component<AudioSource>();
    ASSERT_TRUE(music && quiet);
    EXPECT_FALSE(audio->output().has_device());
    EXPECT_EQ(audio->output().backend(), "null");

    run(1.0f);  // four times the looping clip's length
    EXPECT_TRUE(music->is_playing());
    EXPECT_FALSE(quiet->is_playing());
    // The recipe's 0.5 times the source's 0.8 gives about 0.4, so this limit shows a clear tone
    // without pinning the exact gain.
    EXPECT_GT(audio->output().last_peak(), 0.2f);
    // Each of the 60 steps pulls 48000 / 60 = 800 frames; the tolerance of 2 absorbs rounding of
    // the step time.
    EXPECT_NEAR(static_cast<double>(audio->output().frames_pulled()), 48000.0, 2.0) << "one second of frames";
    EXPECT_FLOAT_EQ(audio->mixer().volume(music->mixer_source()), 0.8f);
    EXPECT_TRUE(audio->mixer().loop(music->mixer_source()));
    EXPECT_EQ(audio->listener(), nullptr) << "no camera: the listener stays put";

    music->stop();
    // The peak belongs to the last block pulled, so a step has to pass before the stop shows in
    // it.
    world.step_frame(kFrame);
    EXPECT_FALSE(music->is_playing());
    EXPECT_EQ(audio->output().last_peak(), 0.0f);
    quiet->play();
    world.step_frame(kFrame);
    EXPECT_TRUE(quiet->is_playing());
    EXPECT_GT(audio->output().last_peak(), 0.2f);
}

TEST_F(AudioSceneTest, FieldsReachTheMixerAndDeactivationStops) {
    AudioSource& s = source_on("Speaker", "beep", true);
    ASSERT_TRUE(s.is_playing()) << "play on awake";
    s.volume = 0.25f;
    s.pitch = 2.0f;
    // Volume and pitch are plain fields, and a step carries them over to the mixer.
    run(kFrame);
    const AudioSourceId id = s.mixer_source();
    EXPECT_FLOAT_EQ(audio->mixer().volume(id), 0.25f);
    EXPECT_FLOAT_EQ(audio->mixer().pitch(id), 2.0f);
    // The length is that of the clip itself: it stays 0.5 s although pitch 2 plays it in half the
    // time.
    EXPECT_NEAR(s.clip_length(), 0.5, 1e-3);
    EXPECT_GT(s.time(), 0.0);

    s.clip = {"tick"};  // a new clip stops the old one
    // The change is noticed during a step. It stops the source but does not start the new clip,
    // which waits for play().
    run(kFrame);
    EXPECT_FALSE(s.is_playing());
    s.play();
    EXPECT_TRUE(s.is_playing());
    // The id taken before the change still works, so a source keeps its mixer slot when its clip
    // is replaced.
    EXPECT_EQ(audio->mixer().clip(id)->name, "tick");

    s.object().set_active(false);
    // No step lies between, so deactivation must silence the source at once.
    EXPECT_FALSE(s.is_playing());
    s.object().set_active(true);
    EXPECT_TRUE(s.is_playing()) << "play on awake again on activation";
}

TEST_F(AudioSceneTest, OneShotObjectIsDestroyedAfterTheClip) {
    const int sources_before = audio->mixer().source_count();
    Object* shot = play_clip_at_point(world, {"beep"}, {3, 0, 4}, 0.5f);
    ASSERT_NE(shot, nullptr);
    // The raw pointer dangles once the object is destroyed, so from the first run on only this
    // reference may be tested.
    Ref<Object> ref(shot);
    EXPECT_EQ(shot->name(), "one shot audio");
    EXPECT_EQ(shot->position(), glm::vec3(3, 0, 4));
    auto* s = shot->get_component<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->is_playing());
    EXPECT_FALSE(s->spatial);
    EXPECT_FALSE(s->loop);
    EXPECT_FLOAT_EQ(s->volume, 0.5f);
    EXPECT_EQ(audio->mixer().source_count(), sources_before + 1);

    // 0.4 s is 24 frames, short of the clip's 30. The next 0.2 s brings the total to 36, past its
    // end.
    run(0.4f);
    EXPECT_TRUE(ref) << "still sounding";
    run(0.2f);
    EXPECT_FALSE(ref) << "gone once the 0.5 s clip is over";
    EXPECT_EQ(audio->mixer().source_count(), sources_before);

    LogCapture log;
    const std::size_t objects = world.object_count();
    EXPECT_EQ(play_clip_at_point(world, {}, {0, 0, 0}), nullptr) << "no clip, no object";
    EXPECT_EQ(play_clip_at_point(world, {"nothing_here"}, {0, 0, 0}), nullptr);
    // A refused call must not leave a silent object behind, which the null result alone would not
    // show.
    EXPECT_EQ(world.object_count(), objects);
}

TEST_F(AudioSceneTest, DestroyedComponentsFreeTheirMixerSources) {
    AudioSource& a = source_on("A", "hum", true);
    AudioSource& b = source_on("B", "beep");
    source_on("C", "tick");
    // B and C were never played, so the count shows that a component holds a mixer source from
    // creation, not from its first play.
    EXPECT_EQ(audio->mixer().source_count(), 3);
    // Read before the destruction, since the component is gone by the time the id is checked.
    const AudioSourceId a_id = a.mixer_source();
    world.destroy(a.object());
    run(kFrame);
    EXPECT_EQ(audio->mixer().source_count(), 2);
    EXPECT_FALSE(audio->mixer().valid(a_id));
    world.destroy(b);  // the component alone
    run(kFrame);
    EXPECT_EQ(audio->mixer().source_count(), 1);
    world.find("C")->get_component<AudioSource>()->play_one_shot({"tick"}, 0.5f);
    EXPECT_EQ(audio->mixer().source_count(), 2) << "a one-shot source of its own";
    // Twice the length of the 0.1 s tick, so the extra source has ended while the component's own
    // remains.
    run(0.2f);
    EXPECT_EQ(audio->mixer().source_count(), 1) << "freed by the mixer when it ends";
}

TEST_F(AudioSceneTest, ListenerFollowsTheMainCamera) {
    AudioSource& s = source_on("Radio", "hum");
    s.loop = true;
    s.spatial = true;
    s.min_distance = 1.0f;
    s.max_distance = 10.0f;
    s.play();
    Object& camera = world.create_object("Main Camera");
    camera.set_tag("MainCamera");
    camera.set_position({0, 0, 20});
    // The source is at the origin and the camera 20 away, twice the far distance of 10, so the
    // peak must be exactly zero.
    run(0.1f);
    EXPECT_EQ(audio->listener(), &camera);
    EXPECT_EQ(audio->output().last_peak(), 0.0f) << "beyond the far distance";
    // At 0.5 the camera is inside the near distance of 1, where the tone is heard at full
    // strength.
    camera.set_position({0, 0, 0.5f});
    run(0.1f);
    EXPECT_GT(audio->output().last_peak(), 0.2f);
    // Now 29.5 apart with the camera still, which shows that the source's own movement is followed
    // too.
    s.object().set_position({0, 0, 30});  // the source moves away
    run(0.1f);
    EXPECT_EQ(audio->output().last_peak(), 0.0f);
}

TEST_F(AudioSceneTest, UnknownClipInASceneIsAContentError) {
    ContentLibrary library(dir);
    register_audio_assets(library, (dir / "sounds").string());
    std::vector<ContentError> errors;
    auto built = library.build_from_text(
        world, R"({"objects": [{"name": "M", "components": [{"type": "AudioSource", "clip": "bop"}]}]})",
        "scenes/X.json", false, errors);
    // One bad field rejects the whole build, and the single error means that nothing else is
    // reported as a consequence.
    EXPECT_TRUE(built.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "/objects/0/components/0/clip");
    EXPECT_EQ(errors[0].message, "unknown clip 'bop'");
}

// A scene file names a source's group; a name that is no group is a content error at its place,
// and a source's one-shots go in its group.
TEST_F(AudioSceneTest, TheGroupComesFromTheFileAndAnUnknownOneIsAContentError) {
    ContentLibrary library(dir);
    register_audio_assets(library, (dir / "sounds").string());
    std::vector<ContentError> errors;
    auto built = library.build_from_text(
        world,
        R"({"objects": [{"name": "M", "components": [{"type": "AudioSource", "clip": "hum", "group": "music"}]}]})",
        "scenes/X.json", false, errors);
    // The message is evaluated only when the assertion fails, so errors[0] is not touched while
    // the list is empty.
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    ASSERT_EQ(built.size(), 1u);
    AudioSource* m = built[0]->get_component<AudioSource>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->group, SoundGroup::music);

    AudioSource& g = source_on("G", "hum");
    g.group = SoundGroup::music;
    g.loop = true;
    g.play();
    // Checked without a step in between, so play() itself must hand the group to the mixer.
    EXPECT_EQ(audio->mixer().group(g.mixer_source()), SoundGroup::music);
    g.play_one_shot({"tick"});
    const int with_shot = audio->mixer().source_count();
    audio->mixer().stop_group(SoundGroup::music);
    EXPECT_FALSE(g.is_playing());
    // Stopping the group frees the one-shot's source, but the component's own is only stopped and
    // still counts. That is why the number drops by one and not two.
    EXPECT_EQ(audio->mixer().source_count(), with_shot - 1) << "its one-shot was music too";

    built = library.build_from_text(
        world, R"({"objects": [{"name": "N", "components": [{"type": "AudioSource", "group": "voices"}]}]})",
        "scenes/Y.json", false, errors);
    EXPECT_TRUE(built.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, "/objects/0/components/0/group");
    EXPECT_NE(errors[0].message.find("\"effects\", \"music\" or \"interface\""), std::string::npos)
        << errors[0].message;
}

TEST_F(AudioSceneTest, BrokenRecipeIsReportedByTheChecker) {
    write("sounds/broken.json", R"({"duration": -1, "parts": []})");
    ContentLibrary library(dir);
    register_audio_assets(library, (dir / "sounds").string());
    LogCapture log;
    // The whole folder is checked, so the loop also shows that the three good recipes raise no
    // errors.
    auto errors = library.check_all();
    ASSERT_FALSE(errors.empty());
    for (const ContentError& e : errors) {
        EXPECT_EQ(e.file, "sounds/broken.json");
        // The message must not repeat the temporary folder's path, because the file field already
        // names the recipe.
        EXPECT_EQ(e.message.find(dir.string()), std::string::npos) << "the file is named once: " << e.message;
    }
}

TEST(AudioSourceWithoutSystem, StaysSilentAndSaysSoOnce) {
    set_log_console(false);
    World world;
    LogCapture log;
    Object& o = world.create_object("Lonely");
    auto& s = o.add_component<AudioSource>();
    s.clip = {"click"};
    s.play();
    EXPECT_FALSE(s.is_playing());
    world.step_frame(kFrame);
    EXPECT_EQ(play_clip_at_point(world, {"click"}, {0, 0, 0}), nullptr);
    // The count is taken after adding the component, playing it and stepping a frame, so neither
    // play() nor the step may repeat the warning. The one-shot call has a message of its own.
    EXPECT_EQ(log.count("AudioSource::on_create: the world has no AudioSystem; 'Lonely' stays silent"), 1);
    EXPECT_TRUE(log.contains(LogLevel::warning,
                             "play_clip_at_point: the world has no AudioSystem; \"click\" not played"));
}

}  // namespace
}  // namespace engine
