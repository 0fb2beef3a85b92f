/*
 * Turns JSON recipes into clips and judges the sound by measuring samples: peak and RMS for level
 * and silence, zero crossings for pitch. The game's own recipes are run at two rates and held to
 * limits for level, length and ending. Broken recipes have to yield no clip and a message naming
 * the file and the field, the same in the error string and in the log. The synthesis tests pass
 * short recipes through quiet and compare the result with values worked out by hand. The last test
 * checks the saved file's size and which failures get logged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// finite is needed besides peak, because std::max(peak, NaN) keeps the old peak and a NaN would go
// unseen there.
struct Stats {
    float peak = 0.0f;
    double rms = 0.0;
    bool finite = true;
};

// The range is [from, to) in frames over all channels, and a negative to stands for the clip's
// end. Sample c of frame f is at f * channels + c.
Stats stats(const AudioClipData& clip, std::int64_t from = 0, std::int64_t to = -1) {
    Stats s;
    if (to < 0) to = clip.frames();
    double sum = 0.0;
    for (std::int64_t f = from; f < to; ++f) {
        for (int c = 0; c < clip.channels; ++c) {
            float v = clip.samples[static_cast<std::size_t>(f * clip.channels + c)];
            s.finite = s.finite && std::isfinite(v);
            s.peak = std::max(s.peak, std::abs(v));
            sum += double(v) * v;
        }
    }
    // Counts samples, not frames, so a stereo clip with equal sides has the same RMS as a mono
    // one. An empty range counts as one frame, which gives 0 and not a division by zero.
    const double n = double(std::max<std::int64_t>(to - from, 1) * clip.channels);
    s.rms = std::sqrt(sum / n);
    return s;
}

// Rising zero crossings of channel 0 within [from, to) frames.
int rising_crossings(const AudioClipData& clip, std::int64_t from, std::int64_t to) {
    // A wave crosses upward once per period, so the count is frequency times seconds. Zero belongs
    // to the upper side: -0.1, 0, 0.1 counts once, at the 0. The loop starts at from + 1 because
    // each step looks back one frame.
    int n = 0;
    for (std::int64_t f = from + 1; f < to; ++f) {
        float a = clip.samples[static_cast<std::size_t>((f - 1) * clip.channels)];
        float b = clip.samples[static_cast<std::size_t>(f * clip.channels)];
        n += a < 0.0f && b >= 0.0f;
    }
    return n;
}

// Uses EXPECT because ASSERT needs a function returning void. A failed recipe therefore comes back
// as null, with its error printed, and the callers have to check it.
AudioClip quiet(std::string_view json) {
    std::string error;
    AudioClip c = synthesise_recipe(json, "test.json", 48000, &error);
    EXPECT_TRUE(c) << error;
    return c;
}

TEST(SoundRecipes, EveryRecipeLoadsAndSoundsWithinBounds) {
    AudioClipLibrary library;
    // The names come from the folder, so a recipe added there is held to the same limits without a
    // change here. The list below only makes sure that these seven are present.
    const std::vector<std::string> names = library.recipe_names();
    for (const char* expected :
         {"arrow_release", "click", "level_music", "locked", "menu_music", "star", "zombie_hit"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    for (int rate : {44100, 48000}) {
        AudioClipLibrary lib(library.folder(), rate);
        for (const std::string& name : names) {
            SCOPED_TRACE(name + " at " + std::to_string(rate));
            LogCapture log;
            AudioClip clip = lib.get(name);
            ASSERT_TRUE(clip);
            // Not even a warning may be logged for a recipe that ships with the game.
            EXPECT_TRUE(log.entries().empty());
            // Reads the recipe once more, so that length and loop flag are checked against the
            // file and not against what the synthesiser made of it.
            std::ifstream in(library.folder() + "/" + name + ".json");
            const auto recipe = nlohmann::json::parse(in);
            const double duration = recipe.at("duration").get<double>();
            EXPECT_EQ(clip->name, name);
            EXPECT_EQ(clip->sample_rate, rate);
            // Rounded to the nearest frame: 0.3 s at 44100 is 13230 frames.
            EXPECT_EQ(clip->frames(), std::llround(duration * rate));
            EXPECT_EQ(clip->made_to_loop, recipe.value("loop", false));

            Stats s = stats(*clip);
            EXPECT_TRUE(s.finite);
            EXPECT_LE(s.peak, 1.0f);
            EXPECT_GT(s.peak, 0.2f);
            EXPECT_GT(s.rms, 0.03);
            const std::int64_t n = clip->frames();
            if (clip->made_to_loop) {
                // Music loops: sound throughout, and no seam where the end meets the start.
                EXPECT_GE(duration, 8.0);
                EXPECT_LE(duration, 16.0);
                // Goes through whole seconds only, so a shorter remainder is left out: 8.5 s gives
                // eight windows. A gap of a full second is caught even when the RMS of the whole
                // clip is high enough.
                for (std::int64_t second = 0; second + rate <= n; second += rate) {
                    EXPECT_GT(stats(*clip, second, second + rate).rms, 0.03) << "second " << second / rate;
                }
                for (int c = 0; c < clip->channels; ++c) {
                    // In a loop the last frame is followed by the first, so these two samples are
                    // neighbours, and a large step between them would be heard as a click on every
                    // round.
                    float last = clip->samples[static_cast<std::size_t>((n - 1) * clip->channels + c)];
                    float first = clip->samples[static_cast<std::size_t>(c)];
                    EXPECT_LT(std::abs(last - first), 0.05f);
                }
            } else {
                EXPECT_LE(duration, 1.0);
                EXPECT_LT(stats(*clip, n - 8, n).peak, 0.01f);  // fades out: no click at the end
            }
        }
    }
}

TEST(SoundRecipes, SynthesisIsDeterministic) {
    // Two libraries, so that the second clip is not simply the first one handed out again. The
    // samples have to match exactly, not nearly.
    AudioClipLibrary a, b;
    AudioClip x = a.get("zombie_hit"), y = b.get("zombie_hit");
    ASSERT_TRUE(x && y);
    EXPECT_EQ(x->samples, y->samples);
}

TEST(SoundRecipes, BrokenRecipesNameFileAndPath) {
    // expected starts with the file name and need not be the whole message; the test puts
    // "sounds/" in front, which proves that the full path is reported.
    struct Case {
        const char* json;
        const char* expected;
    };
    // Each recipe has a single fault, since the loop below counts on exactly one log entry. Parts
    // are numbered from 0 as in JSON, but the entries of a pattern from 1: in "A4 H4" the bad note
    // is entry 2. When the pattern is an array its elements count from 0 again, as in pattern[1].
    const Case cases[] = {
        {"{\"duration\": 1,", "bad.json: not valid JSON"},
        {"[]", "bad.json: (root): expected an object, got array"},
        {"{\"parts\": [{\"wave\": \"sine\", \"frequency\": 440}]}", "bad.json: (root): missing \"duration\""},
        {"{\"duration\": 100, \"parts\": []}", "bad.json: duration: must be between 0.01 and 60, got 100"},
        {"{\"duration\": 1}", "bad.json: (root): missing \"parts\""},
        {"{\"duration\": 1, \"parts\": []}", "bad.json: parts: needs 1 to 64 parts, got 0"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440}], \"volume\": 1}",
         "bad.json: volume: unknown field"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sin\", \"frequency\": 440}]}",
         "bad.json: parts[0].wave: expected \"sine\", \"square\", \"saw\", \"triangle\" or \"noise\", got "
         "\"sin\""},
        {"{\"duration\": 1, \"parts\": [{\"frequency\": 440}]}", "bad.json: parts[0]: missing \"wave\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"saw\"}]}", "bad.json: parts[0]: missing \"frequency\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"saw\", \"frequency\": \"high\"}]}",
         "bad.json: parts[0].frequency: expected a number, got string"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"saw\", \"frequency\": 30000}]}",
         "bad.json: parts[0].frequency: must be between 8 and 20000, got 30000"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"noise\", \"frequency\": 440}]}",
         "bad.json: parts[0].frequency: noise takes no pitch settings"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"saw\", \"frequency\": 440, \"duty\": 0.2}]}",
         "bad.json: parts[0].duty: only a square wave has a duty cycle"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440, \"start\": 1}]}",
         "bad.json: parts[0].start: is at or after the clip's end (1)"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440, \"envelope\": {\"sustain\": "
         "1.5}}]}",
         "bad.json: parts[0].envelope.sustain: must be between 0 and 1, got 1.5"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440, \"envelope\": {\"atack\": "
         "0.1}}]}",
         "bad.json: parts[0].envelope.atack: unknown field"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440, \"filter\": {\"cutoff\": "
         "100}}]}",
         "bad.json: parts[0].filter: missing \"type\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"frequency\": 440, \"filter\": {\"type\": "
         "\"notch\", \"cutoff\": 100}}]}",
         "bad.json: parts[0].filter.type: expected \"lowpass\", \"highpass\" or \"bandpass\", got \"notch\""},
        {"{\"duration\": 1, \"loop\": \"yes\", \"parts\": [{\"wave\": \"sine\", \"frequency\": 440}]}",
         "bad.json: loop: expected true or false, got string"},
        {"{\"duration\": 1, \"echo\": {\"feedback\": 1.5}, \"parts\": [{\"wave\": \"sine\", \"frequency\": "
         "440}]}",
         "bad.json: echo.feedback: must be between 0 and 0.9, got 1.5"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1}}]}",
         "bad.json: parts[0].notes: missing \"pattern\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"pattern\": \"A4\"}}]}",
         "bad.json: parts[0].notes: missing \"step\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"pattern\": \"A4 "
         "H4\"}}]}",
         "bad.json: parts[0].notes.pattern: entry 2 \"H4\": \"H4\" is not a note (C4, F#3, Bb2 ...)"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"pattern\": "
         "\"A4+C\"}}]}",
         "bad.json: parts[0].notes.pattern: entry 1 \"A4+C\": \"C\" is not a note"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"pattern\": \"- "
         "_\"}}]}",
         "bad.json: parts[0].notes.pattern: entry 2 \"_\": holds nothing"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"pattern\": "
         "\"x\"}}]}",
         "bad.json: parts[0].notes.pattern: entry 1 \"x\": a hit needs the part's \"frequency\""},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"noise\", \"notes\": {\"step\": 0.1, \"pattern\": "
         "\"C4\"}}]}",
         "bad.json: parts[0].notes.pattern: entry 1 \"C4\": noise plays hits (\"x\") only"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"pattern\": "
         "[\"A4\", 3]}}]}",
         "bad.json: parts[0].notes.pattern[1]: expected a string, got number"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"repeat\": 1.5, "
         "\"pattern\": \"A4\"}}]}",
         "bad.json: parts[0].notes.repeat: expected a whole number"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"notes\": {\"step\": 0.1, \"transpose\": 60, "
         "\"pattern\": \"A4\"}}]}",
         "bad.json: parts[0].notes.transpose: must be between -48 and 48, got 60"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"sine\", \"length\": 0.5, \"notes\": {\"step\": 0.1, "
         "\"pattern\": \"A4\"}}]}",
         "bad.json: parts[0].length: a part with notes takes its lengths from them"},
        {"{\"duration\": 1, \"parts\": [{\"wave\": \"noise\", \"seed\": -3}]}",
         "bad.json: parts[0].seed: expected a whole number 0..4294967295"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        LogCapture log;
        std::string error;
        EXPECT_FALSE(synthesise_recipe(c.json, "sounds/bad.json", 48000, &error));
        EXPECT_NE(error.find(std::string("sounds/") + c.expected), std::string::npos) << error;
        // The caller gets the message through error and the log gets the same text once, behind
        // the prefix "load_recipe: ".
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, LogLevel::error);
        EXPECT_EQ(log.entries()[0].text, "load_recipe: " + error);
    }
}

TEST(SoundRecipes, EveryProblemIsListed) {
    LogCapture log;
    std::string error;
    // The faults are in different parts, so both are reported only if checking goes on after the
    // first one. A frequency of 0 is below the lower limit of 8.
    EXPECT_FALSE(synthesise_recipe(
        R"({"duration": 1, "parts": [{"wave": "sine", "frequency": 0},
                                     {"wave": "saw", "frequency": 440, "pan": 3}]})",
        "two.json", 48000, &error));
    EXPECT_NE(error.find("two.json: parts[0].frequency"), std::string::npos) << error;
    EXPECT_NE(error.find("two.json: parts[1].pan"), std::string::npos) << error;
}

TEST(SoundRecipes, MissingFilesAndNames) {
    LogCapture log;
    std::string error;
    EXPECT_FALSE(load_recipe("no/such/sound.json", 48000, &error));
    // The part after "cannot open: " is the system's own text for a file that does not exist.
    EXPECT_EQ(error, "no/such/sound.json: cannot open: No such file or directory");

    AudioClipLibrary library;
    // Drops the entry left by load_recipe above, as the count below is meant for the two gets
    // alone.
    log.clear();
    EXPECT_FALSE(library.get("no_such_sound"));
    EXPECT_FALSE(library.get("no_such_sound"));
    EXPECT_EQ(log.entries().size(), 1u);  // a missing clip is reported once
    // In a folder called sounds this path would lead back to the real click recipe, so the refusal
    // is due to the form of the name and not to a missing file.
    EXPECT_FALSE(library.get("../sounds/click"));
    EXPECT_TRUE(
        log.contains(LogLevel::error, "AudioClipLibrary::get: \"../sounds/click\" is not a sound name"));
}

TEST(SoundSynthesis, NotesPlayTheirPitchAndLength) {
    // A4 for 0.5 s, a rest, then A5 held over two steps of 0.25 s (gate 1).
    AudioClip c = quiet(R"({"duration": 1.3, "parts": [{"wave": "sine",
        "envelope": {"attack": 0.001, "release": 0.002},
        "notes": {"step": 0.25, "gate": 1, "pattern": "A4 _ - A5 _"}}]})");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->channels, 1);
    EXPECT_NEAR(rising_crossings(*c, 0, 24000), 220, 2);  // 440 Hz for 0.5 s
    // Begins 500 frames after the note's end, since the release of 0.002 s still takes 96 frames.
    // The next check starts later and allows far less.
    EXPECT_LT(stats(*c, 24500, 36000).peak, 0.01f);       // the rest
    EXPECT_LT(stats(*c, 27000, 36000).peak, 1e-4f);
    EXPECT_NEAR(rising_crossings(*c, 36000, 60000), 440, 2);  // 880 Hz for 0.5 s
    EXPECT_LT(stats(*c, 60500, c->frames()).peak, 1e-3f);     // nothing after the hold
}

TEST(SoundSynthesis, ChordsTransposeAndSweeps) {
    // Three equal notes start in phase and add up to three times one note's peak. The volume of
    // 0.3 keeps that sum near 0.9, so it is not scaled down, which would spoil the ratio.
    AudioClip chord = quiet(R"({"duration": 0.5, "parts": [{"wave": "sine", "volume": 0.3,
        "notes": {"step": 0.5, "transpose": -12, "pattern": "A5+A5+A5"}}]})");
    AudioClip single = quiet(R"({"duration": 0.5, "parts": [{"wave": "sine", "volume": 0.3,
        "notes": {"step": 0.5, "pattern": "A4"}}]})");
    ASSERT_TRUE(chord && single);
    EXPECT_NEAR(stats(*chord, 1000, 20000).peak, 3.0f * stats(*single, 1000, 20000).peak, 0.01f);
    // 19200 frames are 0.4 s, and 440 * 0.4 = 176. Without the transposition by -12 it would be
    // 352.
    EXPECT_NEAR(rising_crossings(*chord, 0, 19200), 176, 2);  // transposed to 440 Hz

    // Halfway through, the sweep has reached 250 Hz, so the first half second should hold about
    // 175 * 0.5 = 87.5 waves.
    AudioClip sweep = quiet(R"({"duration": 1, "parts": [{"wave": "sine", "frequency": 100,
        "frequency_end": 400, "sweep": "linear", "length": 1}]})");
    ASSERT_TRUE(sweep);
    // Average frequency of a linear sweep 100 -> 400 Hz over the first half: 175 Hz.
    EXPECT_NEAR(rising_crossings(*sweep, 0, 24000), 87, 2);
}

TEST(SoundSynthesis, LoopTailsWrapToTheStart) {
    const char* recipe = R"({"duration": 1, "loop": LOOP, "parts": [{"wave": "sine", "frequency": 300,
        "start": 0.9, "length": 0.3, "envelope": {"release": 0.01}}]})";
    // Puts the flag in place of the four letters LOOP, so the two recipes are the same in
    // everything else.
    auto with = [&](const char* loop) {
        std::string text = recipe;
        text.replace(text.find("LOOP"), 4, loop);
        return quiet(text);
    };
    AudioClip looped = with("true"), plain = with("false");
    ASSERT_TRUE(looped && plain);
    // The note runs from 0.9 to 1.2 s, so 0.2 s of it, 9600 frames, falls past the end and wraps
    // to the start. The 9000 frames checked lie within that stretch. Without a loop the same
    // stretch has to be silent.
    EXPECT_GT(stats(*looped, 0, 9000).peak, 0.5f);  // the note held past the end sounds at the start
    EXPECT_LT(stats(*plain, 0, 9000).peak, 1e-3f);
}

TEST(SoundSynthesis, PanMakesStereo) {
    AudioClip c = quiet(R"({"duration": 0.2, "parts": [{"wave": "sine", "frequency": 440, "pan": -1}]})");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->channels, 2);
    float left = 0.0f, right = 0.0f;
    for (std::int64_t f = 0; f < c->frames(); ++f) {
        left = std::max(left, std::abs(c->samples[static_cast<std::size_t>(f * 2)]));
        right = std::max(right, std::abs(c->samples[static_cast<std::size_t>(f * 2 + 1)]));
    }
    EXPECT_GT(left, 0.5f);
    // Exactly 0 and not merely small: at pan -1 nothing at all may leak to the right side.
    EXPECT_EQ(right, 0.0f);
}

TEST(SoundSynthesis, LoudRecipesAreScaledIntoRange) {
    // Two parts at volume 4 and a gain of 4 on top go far past full scale. The recipe is still
    // valid, so the clip has to be brought down in level and not refused.
    AudioClip c =
        quiet(R"({"duration": 0.2, "gain": 4, "parts": [{"wave": "square", "frequency": 200, "volume": 4},
                                                         {"wave": "saw", "frequency": 300, "volume": 4}]})");
    ASSERT_TRUE(c);
    // The small addition allows for float rounding in the scaling.
    EXPECT_LE(stats(*c).peak, 0.99f + 1e-6f);
}

TEST(SoundClips, SaveWavWritesHeaderAndSamples) {
    AudioClip c = make_clip("tone", 22050, 2, std::vector<float>(200, 0.5f));
    ASSERT_TRUE(c);
    const auto path =
        std::filesystem::temp_directory_path() / ("deadeye_tone_" + std::to_string(::getpid()) + ".wav");
    ASSERT_TRUE(save_wav(*c, path.string()));
    // A 44-byte header and two bytes for each of the 200 samples make 444 bytes, so the floats are
    // stored as 16-bit values.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 200u * 2u);
    std::filesystem::remove(path);

    LogCapture log;
    // Three channels are refused, and so is a path whose folder does not exist. Each failure
    // returns false or null and logs one entry, which makes the two counted below.
    EXPECT_FALSE(make_clip("bad", 48000, 3, {}));
    EXPECT_FALSE(save_wav(*c, "/no/such/dir/tone.wav"));
    EXPECT_EQ(log.entries().size(), 2u);
}

}  // namespace
}  // namespace engine
