/*
 * Drives a Mixer by hand and checks the numbers that come out: tests make clips of known samples,
 * start sources and pull frames with mix. Output is interleaved stereo, frame f at indices 2f and
 * 2f + 1, and playing time passes only as frames are pulled. Sources from create_source stay until
 * destroyed, while one-shots go away with their clip and may lose their voice to others. Call
 * order matters, because a changed volume needs one buffer to arrive and play starts again from
 * the beginning. The last test mixes on a second thread while sources come and go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// Has to match the rate of a Mixer made without a def, since positions are checked as frames /
// rate: 64 frames are 64 / 48000 s.
constexpr int rate = 48000;

// A mono clip holding one value, so mixed output is easy to predict.
AudioClip level_clip(float value, int frames, std::string name = "level", int clip_rate = rate) {
    return make_clip(std::move(name), clip_rate, 1,
                     std::vector<float>(static_cast<std::size_t>(frames), value));
}

// A clip whose sample i is i / frames: reading it back tells where the play head was.
AudioClip ramp_clip(int frames) {
    std::vector<float> s(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) s[static_cast<std::size_t>(i)] = float(i) / float(frames);
    return make_clip("ramp", rate, 1, std::move(s));
}

// The buffer is filled with 7 beforehand, so frames that mix leaves unwritten show up as sound or
// as a wrong level instead of passing for silence.
std::vector<float> mix(Mixer& m, int frames) {
    std::vector<float> out(static_cast<std::size_t>(frames) * 2, 7.0f);
    m.mix(out);
    return out;
}

// A frame counts once if either side is non-zero, so the result is in frames and not in samples.
int sounding_frames(const std::vector<float>& out) {
    int n = 0;
    for (std::size_t f = 0; f < out.size() / 2; ++f) n += out[f * 2] != 0.0f || out[f * 2 + 1] != 0.0f;
    return n;
}

TEST(Mixer, OneShotEndsAndFreesItsVoice) {
    Mixer m;
    AudioSourceId shot = m.play_one_shot(level_clip(0.5f, 100));
    ASSERT_TRUE(shot);
    EXPECT_TRUE(m.is_playing(shot));
    EXPECT_EQ(m.voices_in_use(), 1);
    // The clip has 100 frames: this mix takes 64, the next one the remaining 36 and fills its last
    // 28 frames with silence. Source and voice are gone by the end of that second mix, without a
    // further call.
    auto first = mix(m, 64);
    EXPECT_EQ(sounding_frames(first), 64);
    EXPECT_FLOAT_EQ(first[0], 0.5f);
    EXPECT_FLOAT_EQ(first[1], 0.5f);  // mono reaches both sides
    EXPECT_NEAR(m.playback_position(shot), 64.0 / rate, 1e-9);
    auto second = mix(m, 64);
    EXPECT_EQ(sounding_frames(second), 36);
    EXPECT_FALSE(m.valid(shot));
    EXPECT_FALSE(m.is_playing(shot));
    EXPECT_EQ(m.voices_in_use(), 0);
    EXPECT_EQ(m.source_count(), 0);
    EXPECT_EQ(sounding_frames(mix(m, 64)), 0);
}

TEST(Mixer, LoopKeepsPlayingAndWraps) {
    Mixer m;
    AudioSourceId s = m.create_source({.clip = ramp_clip(100), .loop = true});
    m.play(s);
    int sounding = 0;
    // Blocks of 64 do not divide the clip's 100 frames, so the wrap falls inside a block and not
    // on its edge.
    for (int i = 0; i < 10; ++i) sounding += sounding_frames(mix(m, 64));
    // Only the ramp's first sample is silent: it came round at frames 0, 100, ..., 600.
    EXPECT_EQ(sounding, 640 - 7);
    EXPECT_TRUE(m.is_playing(s));
    EXPECT_NEAR(m.playback_position(s), (640 % 100) / double(rate), 1e-9);
    m.set_loop(s, false);
    // The play head stands at 40 when looping is switched off, so the clip ends after 60 of these
    // 100 frames.
    mix(m, 100);
    EXPECT_FALSE(m.is_playing(s));
    EXPECT_TRUE(m.valid(s));  // an owned source outlives its clip's end
}

TEST(Mixer, VolumeAndMasterScaleOutput) {
    struct Case {
        float volume, master, expected;
    };
    for (const Case& c : {Case{1.0f, 1.0f, 0.5f}, Case{0.5f, 1.0f, 0.25f}, Case{0.5f, 0.5f, 0.125f},
                          Case{0.0f, 1.0f, 0.0f}, Case{3.0f, 1.0f, 0.5f} /* clamped to 1 */}) {
        Mixer m;
        m.set_master_volume(c.master);
        // The volume is set before the source first plays, so the very first frame already has the
        // full gain and there is no ramp to wait for.
        AudioSourceId s = m.create_source({.clip = level_clip(0.5f, 1000), .volume = c.volume});
        m.play(s);
        auto out = mix(m, 32);
        EXPECT_FLOAT_EQ(out[0], c.expected);
        EXPECT_FLOAT_EQ(out[63], c.expected);
    }
}

// A group's volume scales each of its sources on top of their own, and stopping a group stops
// its sources and ends its one-shots, leaving the other groups playing.
TEST(Mixer, GroupsScaleAndStopTheirSourcesOnly) {
    Mixer m;
    // The levels add up to 0.6875, below the limiter's ceiling, so the sum shows exactly which
    // sources sound. Music gives 0.5 * 0.5 = 0.25.
    const AudioSourceId music = m.create_source(
        {.clip = level_clip(0.5f, 48000), .volume = 0.5f, .loop = true, .group = SoundGroup::music});
    const AudioSourceId effect = m.create_source({.clip = level_clip(0.25f, 48000)});
    const AudioSourceId click =
        m.create_source({.clip = level_clip(0.125f, 48000), .group = SoundGroup::interface});
    for (AudioSourceId s : {music, effect, click}) m.play(s);
    const AudioSourceId shot = m.play_one_shot(level_clip(0.0625f, 48000));
    EXPECT_EQ(m.group(shot), SoundGroup::effects);
    EXPECT_EQ(m.group(music), SoundGroup::music);
    EXPECT_FLOAT_EQ(m.group_volume(SoundGroup::music), 1.0f);
    EXPECT_FLOAT_EQ(mix(m, 32)[0], 0.25f + 0.25f + 0.125f + 0.0625f);

    m.set_group_volume(SoundGroup::music, 0.3f);
    EXPECT_FLOAT_EQ(m.effective_volume(music), 0.5f * 0.3f);
    EXPECT_FLOAT_EQ(m.effective_volume(effect), 1.0f);
    // The source called effect named no group and the one-shot was given none, so both belong to
    // effects and are reached by this call.
    m.stop_group(SoundGroup::effects);
    EXPECT_FALSE(m.is_playing(effect));
    EXPECT_TRUE(m.valid(effect)) << "a source of its own stays, stopped";
    EXPECT_FALSE(m.valid(shot)) << "a one-shot ends";
    EXPECT_TRUE(m.is_playing(music));
    EXPECT_TRUE(m.is_playing(click));
    EXPECT_EQ(m.effective_volume(effect), 0.0f);
    mix(m, 32);  // the music's gain ramps to its new level over one buffer
    // Only music at 0.5 * 0.5 * 0.3 = 0.075 and the click at 0.125 are left, 0.2 in all.
    EXPECT_FLOAT_EQ(mix(m, 32)[0], 0.5f * 0.5f * 0.3f + 0.125f);

    m.set_group_volume(SoundGroup::music, 1.0f);
    // This buffer carries the ramp back up, and only the next one shows the settled level.
    mix(m, 32);
    EXPECT_FLOAT_EQ(mix(m, 32)[0], 0.25f + 0.125f);
    m.set_group_volume(SoundGroup::music, 7.0f);  // clamped, as every volume
    EXPECT_FLOAT_EQ(m.group_volume(SoundGroup::music), 1.0f);
    // NaN compares false with any bound, so it needs a rule of its own: it becomes 0, silence, and
    // not 1.
    m.set_group_volume(SoundGroup::music, std::nanf(""));
    EXPECT_FLOAT_EQ(m.group_volume(SoundGroup::music), 0.0f);
}

TEST(Mixer, VolumeChangeRampsOverOneBuffer) {
    Mixer m;
    AudioSourceId s = m.create_source({.clip = level_clip(0.5f, 10000), .loop = true});
    m.play(s);
    // Lets the source sound at full gain first, so the change below has a level to ramp down from.
    mix(m, 100);
    m.set_volume(s, 0.0f);
    auto out = mix(m, 100);
    EXPECT_GT(out[0], 0.45f);
    // Index 198 is the left side of frame 99, the buffer's last: the ramp has to end within this
    // very buffer. The loop below checks that the level does not rise again on the way.
    EXPECT_NEAR(out[198], 0.0f, 1e-6f);
    for (std::size_t f = 1; f < 100; ++f) EXPECT_LE(out[f * 2], out[(f - 1) * 2]);
    EXPECT_EQ(sounding_frames(mix(m, 100)), 0);
}

TEST(Mixer, StopAndPlayFromTheStart) {
    Mixer m;
    AudioSourceId s = m.create_source({.clip = ramp_clip(1000)});
    m.play(s);
    mix(m, 500);
    EXPECT_NEAR(m.playback_position(s), 500.0 / rate, 1e-9);
    m.play(s);  // again while playing: back to the start
    EXPECT_EQ(m.playback_position(s), 0.0);
    auto out = mix(m, 2);
    // Sample i of this ramp is i / 1000, and out[2] is the left side of frame 1, so 0.001 proves
    // the restart at frame 0.
    EXPECT_FLOAT_EQ(out[2], 0.001f);
    m.stop(s);
    EXPECT_FALSE(m.is_playing(s));
    EXPECT_EQ(m.playback_position(s), 0.0);
    EXPECT_EQ(sounding_frames(mix(m, 100)), 0);
    m.play(s);
    // The position is set after play, because play goes back to the start. 250 / 48000 s is frame
    // 250, where the ramp holds 0.25.
    m.set_playback_position(s, 250.0 / rate);
    out = mix(m, 1);
    EXPECT_FLOAT_EQ(out[0], 0.25f);
    m.set_clip(s, level_clip(0.1f, 10));  // a new clip stops the source
    EXPECT_FALSE(m.is_playing(s));
}

TEST(Mixer, PitchAndClipRateSetTheSpeed) {
    // The position is in seconds of the clip, not in output frames. 480 frames are 0.01 s; pitch 2
    // doubles that to 0.02, and pitch 100 counts as 8 and gives 0.08. A clip at half the rate
    // moves only 240 of its own frames, which is again 0.01 s.
    struct Case {
        int clip_rate;
        float pitch;
        double seconds_after_480_frames;
    };
    for (const Case& c : {Case{rate, 1.0f, 0.01}, Case{rate, 2.0f, 0.02}, Case{rate / 2, 1.0f, 0.01},
                          Case{rate, 100.0f, 0.08} /* clamped to 8 */}) {
        Mixer m;
        AudioSourceId s =
            m.create_source({.clip = level_clip(0.5f, 48000, "x", c.clip_rate), .pitch = c.pitch});
        m.play(s);
        mix(m, 480);
        EXPECT_NEAR(m.playback_position(s), c.seconds_after_480_frames, 1e-6)
            << c.clip_rate << " " << c.pitch;
    }
}

TEST(Mixer, ManyOneShotsAreBoundedByTheVoiceLimit) {
    Mixer m({.sample_rate = rate, .max_voices = 8});
    AudioClip clip = level_clip(0.9f, 10000);
    std::vector<AudioSourceId> shots;
    // With 8 voices each further one-shot takes the place of the oldest, whose handle goes stale.
    // Of 100 shots numbers 92 to 99 survive, which the loop below checks handle by handle.
    for (int i = 0; i < 100; ++i) shots.push_back(m.play_one_shot(clip));
    EXPECT_EQ(m.voices_in_use(), 8);
    EXPECT_EQ(m.source_count(), 8);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(m.valid(shots[static_cast<std::size_t>(i)]), i >= 92) << i;
    // Eight clips at 0.9 add up to 7.2. Already the first frame sits at the ceiling, so the
    // limiter does not need time to take hold.
    auto out = mix(m, 64);
    for (float v : out) EXPECT_LE(std::abs(v), limiter_ceiling);  // eight at 0.9: limited
    EXPECT_FLOAT_EQ(out[0], limiter_ceiling);
}

// The loudest clips the game plays, all at once and at full volume (three arrow releases over
// a zombie hit), never reach full scale; the limiter lets go again once the burst has passed,
// and a quiet mix passes untouched.
TEST(Mixer, LimiterHoldsTheLoudestMixBelowFullScale) {
    const auto sounds = ContentLibrary::default_root() / "sounds";
    AudioClip release = load_recipe((sounds / "arrow_release.json").string());
    AudioClip hit = load_recipe((sounds / "zombie_hit.json").string());
    ASSERT_TRUE(release && hit);
    Mixer m;
    for (int i = 0; i < 3; ++i) m.play_one_shot(release);
    m.play_one_shot(hit);
    float peak = 0.0f;
    // 25 buffers of 1024 frames cover about 0.53 s, long enough to include the start of every
    // clip, where they all overlap.
    for (int buffer = 0; buffer < 25; ++buffer)
        for (float v : mix(m, 1024)) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, limiter_ceiling);
    EXPECT_GT(peak, 0.8f);  // limited, not muted

    mix(m, 48000);  // the burst is over; the gain recovers in silence
    m.play_one_shot(level_clip(0.5f, 100));
    // The tolerance is wider than elsewhere because the limiter's gain has to find its way back to
    // 1 before this clip starts.
    EXPECT_NEAR(mix(m, 8)[0], 0.5f, 1e-3f);
}

TEST(Mixer, OwnedSourcesKeepTheirVoices) {
    LogCapture log;
    // Two voices are enough for all cases: a takes one and the one-shot the other, then b pushes
    // the one-shot out. After that both belong to owned sources, which neither another one-shot
    // nor c can displace.
    Mixer m({.sample_rate = rate, .max_voices = 2});
    AudioClip clip = level_clip(0.1f, 10000, "music");
    AudioSourceId a = m.create_source({.clip = clip, .loop = true});
    AudioSourceId b = m.create_source({.clip = clip, .loop = true});
    AudioSourceId c = m.create_source({.clip = clip});
    m.play(a);
    AudioSourceId shot = m.play_one_shot(clip);
    m.play(b);  // takes the one-shot's voice
    EXPECT_FALSE(m.valid(shot));
    EXPECT_FALSE(m.play_one_shot(clip));  // nothing left to take
    m.play(c);
    EXPECT_FALSE(m.is_playing(c));
    EXPECT_TRUE(
        log.contains(LogLevel::warning, "Mixer::play: all 2 voices are busy; \"music\" does not play"));
    // Both voices are busy here, yet the restart works, because a goes on with the voice it has
    // instead of asking for a free one.
    m.play(a);  // restarting keeps its voice
    EXPECT_TRUE(m.is_playing(a));
    EXPECT_TRUE(m.is_playing(b));
}

TEST(Mixer, SpatialSourcesRollOffLinearly) {
    struct Case {
        float distance, gain;
    };
    // The gain is 1 up to min_distance, 0 from max_distance on and (max - d) / (max - min)
    // between: at 6 it is (11 - 6) / (11 - 1) = 0.5.
    for (const Case& c :
         {Case{0.5f, 1.0f}, Case{1.0f, 1.0f}, Case{6.0f, 0.5f}, Case{11.0f, 0.0f}, Case{50.0f, 0.0f}}) {
        Mixer m;
        // The listener is away from the origin at the same x as the source, so a mixer that
        // measured from the origin would get the distance wrong.
        m.set_listener_position({10.0f, 0.0f, 0.0f});
        AudioSourceId s = m.create_source({.clip = level_clip(0.5f, 1000),
                                           .spatial = true,
                                           .position = {10.0f, 0.0f, c.distance},
                                           .min_distance = 1.0f,
                                           .max_distance = 11.0f});
        m.play(s);
        EXPECT_NEAR(mix(m, 8)[0], 0.5f * c.gain, 1e-6f) << c.distance;
    }
    Mixer m;
    AudioSourceId far = m.play_one_shot(level_clip(1.0f, 1000), 1.0f, glm::vec3(0.0f, 0.0f, 600.0f));
    // A shot too far away to hear still starts and gets a valid handle; only its gain is 0.
    EXPECT_TRUE(far);
    EXPECT_EQ(sounding_frames(mix(m, 8)), 0);  // beyond the default 500
}

TEST(Mixer, IntegerOutputMatchesFloat) {
    Mixer m;
    m.play_one_shot(level_clip(0.5f, 3000));
    // The element type picks the 16-bit overload of mix. Index 2999 * 2 + 1 is the right side of
    // the clip's last frame and 3000 * 2 the left side of the first silent one.
    std::vector<std::int16_t> out(4000 * 2);
    m.mix(out);
    EXPECT_EQ(out[0], 16384);
    EXPECT_EQ(out[2999 * 2 + 1], 16384);
    EXPECT_EQ(out[3000 * 2], 0);
}

TEST(Mixer, StaleHandlesAndNullClipsDoNothing) {
    Mixer m;
    EXPECT_FALSE(m.play_one_shot(nullptr));
    AudioSourceId s = m.create_source();
    m.play(s);  // no clip
    EXPECT_FALSE(m.is_playing(s));
    // From here s is stale. Changing it has no effect, and reading it gives 0 or null instead of
    // another source's values.
    m.destroy_source(s);
    m.set_clip(s, level_clip(1.0f, 10));
    m.set_volume(s, 0.3f);
    m.play(s);
    EXPECT_FALSE(m.valid(s));
    EXPECT_FALSE(m.is_playing(s));
    EXPECT_EQ(m.volume(s), 0.0f);
    EXPECT_EQ(m.clip(s), nullptr);
    AudioSourceId next = m.create_source({.clip = level_clip(1.0f, 10)});
    // The slot is used again at once, so the index alone cannot tell the old source from the new
    // one. The changed generation does, and keeps play(s) from starting next.
    EXPECT_EQ(next.index, s.index);
    EXPECT_NE(next.generation, s.generation);
    m.play(s);
    EXPECT_FALSE(m.is_playing(next));
}

TEST(Mixer, ReportsStartedClips) {
    Mixer m;
    m.play_one_shot(level_clip(1.0f, 10, "star"));
    AudioSourceId s = m.create_source({.clip = level_clip(1.0f, 10, "click")});
    m.play(s);
    // Names come in the order the clips were started, one-shots and owned sources in one list.
    // Taking the list empties it, so a second call finds nothing.
    EXPECT_EQ(m.take_started_clips(), (std::vector<std::string>{"star", "click"}));
    EXPECT_TRUE(m.take_started_clips().empty());
}

// The output thread mixes while the game thread plays, changes and destroys sources.
TEST(Mixer, GameThreadAndOutputThreadShareIt) {
    Mixer m({.sample_rate = rate, .max_voices = 16});
    AudioClip clip = level_clip(0.2f, 300);
    std::atomic<bool> running{true};
    // The thread uses m, clip's samples and running by reference or through the mixer, so it has
    // to be joined before they go out of scope at the end of the test.
    std::thread output([&] {
        std::vector<float> buffer(256 * 2);
        while (running) m.mix(buffer);
    });
    for (int i = 0; i < 3000; ++i) {
        m.play_one_shot(clip, 0.5f);
        AudioSourceId s = m.create_source({.clip = clip, .loop = (i % 2) == 1});
        m.play(s);
        m.set_volume(s, 0.3f);
        m.set_pitch(s, 1.5f);
        // Every fiftieth source is kept, 60 in all, far more than the 16 voices. Their i is even,
        // so they do not loop and each gives its voice back at its clip's end.
        if (i % 50) m.destroy_source(s);  // the few kept ones do not loop, so voices come free
        // Empties the list of started clips now and then, as it otherwise grows with each play,
        // and makes this call compete with mix as well.
        if (i % 100 == 0) m.take_started_clips();
    }
    // Must come before join: the thread leaves its loop only when it sees false, and join would
    // wait for it without end.
    running = false;
    output.join();
    EXPECT_LE(m.voices_in_use(), 16);
}

}  // namespace
}  // namespace engine
