// Synthesised clips kept between runs in a cache folder, and silent clips for the null output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// The loop key is written only when it is set, so a recipe without one is covered too.
// std::to_string prints six decimals: 0.3 goes in as 0.300000. A pan away from 0 makes the clip
// stereo, as tone(0.5, -0.5, true) does below.
std::string tone(double seconds, double pan = 0.0, bool loop = false) {
    return R"({"duration": )" + std::to_string(seconds) + (loop ? R"(, "loop": true)" : "") +
           R"(, "parts": [{"wave": "saw", "frequency": 330, "volume": 0.5, "pan": )" + std::to_string(pan) +
           "}]}";
}

struct ClipCacheTest : ::testing::Test {
    // The process id in the folder name keeps test processes that run at the same time apart, and
    // remove_all clears what a run that ended early may have left under the same id. The cache
    // folder is not made here, so its presence later means that a library wrote to it.
    void SetUp() override {
        set_log_console(false);
        dir = std::filesystem::path(::testing::TempDir()) /
              ("deadeye_clip_cache_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "sounds");
        write_recipe("beep", tone(0.3));
    }
    // Console logging is switched back on for whatever test follows in the same process.
    void TearDown() override {
        set_log_console(true);
        std::filesystem::remove_all(dir);
    }
    // Opening the stream cuts an existing file to nothing, so a second call with the same name
    // changes the recipe. The temporary stream closes at the end of the statement, and the text is
    // on disk before a library reads it.
    void write_recipe(const std::string& name, const std::string& text) {
        std::ofstream(dir / "sounds" / (name + ".json")) << text;
    }
    // Each call gives a new library, so a clip held by an earlier one cannot answer a get. What
    // carries over between two calls is the folder on disk.
    AudioClipLibrary library(int rate = 48000) {
        return AudioClipLibrary((dir / "sounds").string(), rate, ClipLibraryDef{dir / "cache"});
    }
    // Spells out the file name the library is expected to use, with name and rate in it: beep at
    // 48000 is beep-48000.bin.
    std::filesystem::path cached(const std::string& name, int rate = 48000) {
        return dir / "cache" / (name + "-" + std::to_string(rate) + ".bin");
    }
    // Synthesises straight from the recipe, past library and cache, and so gives the reference
    // that cached clips are compared with.
    AudioClip fresh(const std::string& name, int rate = 48000) {
        return load_recipe((dir / "sounds" / (name + ".json")).string(), rate);
    }

    std::filesystem::path dir;
};

TEST_F(ClipCacheTest, AClipIsKeptAndReadBackAsSynthesised) {
    AudioClip first = library().get("beep");
    ASSERT_TRUE(first);
    ASSERT_TRUE(std::filesystem::exists(cached("beep")));
    AudioClip again = library().get("beep");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->name, "beep");
    EXPECT_EQ(again->channels, first->channels);
    EXPECT_EQ(again->sample_rate, 48000);
    // Compared with exact float equality, so the cache may not round or repack the samples with
    // any loss.
    EXPECT_EQ(again->samples, first->samples);
    // Each rate has its own file.
    AudioClip low = library(22050).get("beep");
    ASSERT_TRUE(low);
    EXPECT_TRUE(std::filesystem::exists(cached("beep", 22050)));
    EXPECT_EQ(low->sample_rate, 22050);
}

TEST_F(ClipCacheTest, AChangedRecipeIsSynthesisedAnew) {
    ASSERT_TRUE(library().get("beep"));
    // Length, pan and loop flag all change while the name and rate, and with them the cache file's
    // name, stay as they were. The library therefore has to notice the change by something other
    // than the file name.
    write_recipe("beep", tone(0.5, -0.5, true));
    AudioClip changed = library().get("beep");
    ASSERT_TRUE(changed);
    AudioClip expected = fresh("beep");
    EXPECT_EQ(changed->channels, 2);
    EXPECT_TRUE(changed->made_to_loop);
    EXPECT_EQ(changed->samples, expected->samples);
    // ... and the cache now holds the new one.
    EXPECT_EQ(library().get("beep")->samples, expected->samples);
}

TEST_F(ClipCacheTest, ADamagedCacheIsNeverTrusted) {
    const AudioClip good = fresh("beep");
    // Each apply changes the file's bytes in memory, and what names the case in a failure.
    struct Damage {
        const char* what;
        std::function<void(std::string&)> apply;
    };
    // The 0.3 s mono clip has 14400 samples, so the middle of the file lies among them, and
    // flipping one bit there leaves length and header as they were. The other cases shorten the
    // file or change bytes near its front.
    const Damage damages[] = {
        {"a flipped sample byte", [](std::string& b) { b[b.size() / 2] ^= 0x40; }},
        {"cut short", [](std::string& b) { b.resize(b.size() - 9); }},
        {"header only", [](std::string& b) { b.resize(20); }},
        {"empty", [](std::string& b) { b.clear(); }},
        {"huge frame count", [](std::string& b) { b[32 + 7] = 0x7f; }},
        {"not a cache", [](std::string& b) { b.replace(0, 4, "JUNK"); }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        // Starting from no cache makes the next get write a good file, so every round damages
        // fresh bytes and not the result of the round before.
        std::filesystem::remove_all(dir / "cache");
        ASSERT_TRUE(library().get("beep"));
        // The reader lives in a block of its own so that it is closed before the same file is
        // opened for writing.
        std::string bytes;
        {
            std::ifstream in(cached("beep"), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        d.apply(bytes);
        std::ofstream(cached("beep"), std::ios::binary | std::ios::trunc) << bytes;
        // Capturing starts only after the good file was written and damaged, so the entries come
        // from the get that meets the damage.
        LogCapture log;
        AudioClip clip = library().get("beep");
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->samples, good->samples);
        bool said = false;
        for (const LogEntry& e : log.entries()) said = said || e.text.starts_with("clip cache: ");
        EXPECT_TRUE(said) << "a damaged cache file is reported";
        EXPECT_EQ(library().get("beep")->samples, good->samples) << "and written anew";
    }
}

TEST_F(ClipCacheTest, WithoutACacheFolderNothingIsWritten) {
    AudioClipLibrary plain((dir / "sounds").string());
    ASSERT_TRUE(plain.get("beep"));
    EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
}

TEST_F(ClipCacheTest, SilentClipsHaveTheRecipesLengthAndNoSamples) {
    write_recipe("wide", tone(0.25, 0.7, true));
    // The empty first field means no cache folder and the second asks for silent clips. The rate
    // equals the default of fresh, or the frame counts could not be compared.
    AudioClipLibrary silent((dir / "sounds").string(), 48000, ClipLibraryDef{{}, true});
    // The two recipes differ in every property checked: beep is mono, plays once and has 14400
    // frames, while wide is stereo, loops and has 12000.
    for (const char* name : {"beep", "wide"}) {
        SCOPED_TRACE(name);
        AudioClip s = silent.get(name);
        AudioClip loud = fresh(name);
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->samples.empty());
        EXPECT_EQ(s->frames(), loud->frames());
        EXPECT_EQ(s->channels, loud->channels);
        EXPECT_EQ(s->made_to_loop, loud->made_to_loop);
        EXPECT_DOUBLE_EQ(s->length(), loud->length());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "cache"));
    // A broken recipe is as broken silent.
    write_recipe("bad", R"({"duration": -1, "parts": []})");
    LogCapture log;
    EXPECT_FALSE(silent.get("bad"));
    EXPECT_FALSE(log.entries().empty());
}

TEST_F(ClipCacheTest, TheMixerPlaysASilentClipForItsLength) {
    AudioClipLibrary silent((dir / "sounds").string(), 48000, ClipLibraryDef{{}, true});
    // The recipe is written after the library was made, which works because get looks it up by
    // name when asked.
    write_recipe("hum", tone(0.25, 0.0, true));
    Mixer mixer;
    std::vector<float> block(2 * 4800);                                  // 0.1 s
    const AudioSourceId once = mixer.play_one_shot(silent.get("beep"));  // 0.3 s
    SourceDef looped;
    looped.clip = silent.get("hum");
    looped.loop = true;
    const AudioSourceId hum = mixer.create_source(looped);
    mixer.play(hum);
    // Two blocks make 0.2 s, short of the end of both clips, so the one-shot still plays and the
    // loop has not yet gone round.
    for (int i = 0; i < 2; ++i) mixer.mix(std::span<float>(block));
    EXPECT_TRUE(mixer.is_playing(once));
    EXPECT_NEAR(mixer.playback_position(once), 0.2, 1e-6);
    for (float v : block) ASSERT_EQ(v, 0.0f);
    // Now 0.4 s have passed. The one-shot ended at 0.3 s, and the loop of 0.25 s has gone round
    // once, which leaves its play head at 0.4 - 0.25 = 0.15 s.
    for (int i = 0; i < 2; ++i) mixer.mix(std::span<float>(block));
    EXPECT_FALSE(mixer.valid(once)) << "a one-shot ends with its silent clip";
    EXPECT_TRUE(mixer.is_playing(hum)) << "a loop goes round";
    EXPECT_NEAR(mixer.playback_position(hum), 0.15, 1e-6);
}

TEST_F(ClipCacheTest, TheAudioSystemSynthesisesNothingForTheNullOutputWhenAsked) {
    AudioSystemDef def;
    def.sound_folder = (dir / "sounds").string();
    // The cache folder is set for both systems, so the difference in the results comes from the
    // synthesise flag alone.
    def.clip_cache_folder = dir / "cache";
    def.synthesise_for_null_output = false;
    AudioSystem quiet(def);
    ASSERT_TRUE(quiet.clips().silent());
    ASSERT_TRUE(quiet.clips().get("beep"));
    EXPECT_TRUE(quiet.clips().get("beep")->samples.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "cache")) << "silent clips are not cached";

    def.synthesise_for_null_output = true;
    AudioSystem heard(def);
    EXPECT_FALSE(heard.clips().silent());
    EXPECT_FALSE(heard.clips().get("beep")->samples.empty());
    EXPECT_TRUE(std::filesystem::exists(cached("beep")));
}

}  // namespace
}  // namespace engine
