/*
 * Checks how an AudioOutput draws frames from a Mixer. Without a device, update turns the seconds
 * it is given into frames; with one, a device thread pulls on its own and update does nothing. The
 * SDL tests pick the driver through environment variables, which have to be set before open, and
 * tell by the backend name and the log which way it went. The mixer is declared before its output
 * in each test, so it outlives the thread that reads it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// All samples have one value, so the peak of a mix at full volume is that value.
AudioClip tone(int frames, float value = 0.5f) {
    return make_clip("tone", 48000, 1, std::vector<float>(static_cast<std::size_t>(frames), value));
}

// Compares only the start of the text, because the rest may hold a reason or device details that
// differ between machines.
bool logged_starting_with(const LogCapture& log, LogLevel level, std::string_view prefix) {
    for (const LogEntry& e : log.entries()) {
        if (e.level == level && e.text.starts_with(prefix)) return true;
    }
    return false;
}

TEST(NullOutput, AdvancesByTimeAndTracksWhatPlays) {
    Mixer mixer;
    AudioOutput out = AudioOutput::open(mixer, {.null_output = true});
    EXPECT_FALSE(out.has_device());
    EXPECT_EQ(out.backend(), "null");

    AudioSourceId shot = mixer.play_one_shot(tone(4800));  // 0.1 s
    out.update(0.05);
    EXPECT_EQ(out.frames_pulled(), 2400);
    EXPECT_FLOAT_EQ(out.last_peak(), 0.5f);
    EXPECT_TRUE(mixer.is_playing(shot));
    EXPECT_NEAR(mixer.playback_position(shot), 0.05, 1e-9);
    // Together 0.11 s have now passed, more than the clip's 0.1 s, so the one-shot ends in this
    // update.
    out.update(0.06);
    EXPECT_FALSE(mixer.valid(shot));
    EXPECT_EQ(mixer.voices_in_use(), 0);
    // The peak covers the latest update only: with nothing left to play it drops from 0.5 to 0.
    out.update(0.05);
    EXPECT_EQ(out.last_peak(), 0.0f);
}

TEST(NullOutput, FractionalFramesAddUp) {
    Mixer mixer({.sample_rate = 44100});
    AudioOutput out = AudioOutput::open(mixer, {.null_output = true});
    // 44100 / 60 is 735 frames, but 1.0 / 60.0 is not exact in binary. One frame of slack covers
    // that, while losing a fraction on every update would add up to more.
    for (int i = 0; i < 60; ++i) out.update(1.0 / 60.0);
    EXPECT_NEAR(static_cast<double>(out.frames_pulled()), 44100.0, 1.0);
    // Zero or negative time pulls nothing and does not take back frames already counted.
    out.update(-1.0);
    out.update(0.0);
    EXPECT_NEAR(static_cast<double>(out.frames_pulled()), 44100.0, 1.0);
}

TEST(SdlOutput, DummyDriverOpensAndPullsAudio) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    LogCapture log;
    Mixer mixer;
    // A loop keeps sounding however long the wait below takes.
    AudioSourceId music = mixer.create_source({.clip = tone(48000, 0.1f), .loop = true});
    mixer.play(music);
    {
        AudioOutput out = AudioOutput::open(mixer, {.buffer_frames = 512});
        ASSERT_TRUE(out.has_device()) << "no SDL dummy audio driver";
        EXPECT_EQ(out.backend(), "sdl/dummy");
        EXPECT_TRUE(logged_starting_with(log, LogLevel::info, "AudioOutput::open: dummy at 48000 Hz"));
        // The device thread pulls on its own; wait (generously) for it to have done so.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (out.frames_pulled() < 2048 && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(out.frames_pulled(), 2048);
        EXPECT_GT(mixer.playback_position(music), 0.0);
        out.update(1.0);  // a device ignores update
        out.set_paused(true);
        out.set_paused(false);
        // The music is sounding, and last_peak is 0 all the same: the level is not measured for a
        // device.
        EXPECT_EQ(out.last_peak(), 0.0f);
    }
}

TEST(SdlOutput, MissingDeviceFallsBackToNull) {
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    LogCapture log;
    Mixer mixer;
    AudioOutput out = AudioOutput::open(mixer);
    EXPECT_FALSE(out.has_device());
    EXPECT_EQ(out.backend(), "null");
    EXPECT_TRUE(logged_starting_with(log, LogLevel::info, "AudioOutput::open: no audio"));
    // A machine without sound is an expected case, so nothing may be logged as an error.
    for (const LogEntry& e : log.entries()) EXPECT_NE(e.level, LogLevel::error);
    AudioSourceId shot = mixer.play_one_shot(tone(100));
    // 0.01 s is 480 frames, well past the clip's 100, so the fallback really does drive the mixer.
    out.update(0.01);
    EXPECT_FALSE(mixer.valid(shot));
}

// On a machine without the device asked for, the sound library under the ALSA driver writes a
// dozen lines of its own to stderr; none of them reaches the console, and the game still falls
// back to the null output with its one info line.
TEST(SdlOutput, AlsaKeepsItsMessagesOffTheConsole) {
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("AUDIODEV", "deadeye_no_such_device", 1);
    const std::string file = ::testing::TempDir() + "deadeye_alsa_stderr_" + std::to_string(::getpid());
    // Flushed before the switch, so that text already waiting goes to the console and not into the
    // file that is searched below.
    std::fflush(stderr);
    // Keeps a second descriptor for the real stderr to restore it from. The switch is made on
    // descriptor 2 itself because a C library writes there directly, out of LogCapture's sight.
    const int saved = ::dup(2);
    const int to_file = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(to_file, 0);
    ::dup2(to_file, 2);
    ::close(to_file);
    LogCapture log;
    bool device = false;
    {
        // The inner block closes the output while stderr still goes to the file, so messages
        // printed on closing are caught too.
        Mixer mixer;
        AudioOutput out = AudioOutput::open(mixer);
        device = out.has_device();
    }
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::unsetenv("AUDIODEV");
    ::unsetenv("SDL_AUDIODRIVER");
    std::stringstream printed;
    printed << std::ifstream(file).rdbuf();
    std::remove(file.c_str());
    // The two log texts tell the cases apart: "no audio (" means that the driver itself could not
    // start, "no audio device (" that it ran but found no such device. The skip comes only after
    // stderr and the environment are restored, since it leaves the test at once.
    if (logged_starting_with(log, LogLevel::info, "AudioOutput::open: no audio ("))
        GTEST_SKIP() << "this SDL has no ALSA driver";
    EXPECT_FALSE(device);
    EXPECT_TRUE(logged_starting_with(log, LogLevel::info, "AudioOutput::open: no audio device ("));
    EXPECT_EQ(printed.str().find("ALSA lib"), std::string::npos) << printed.str();
}

}  // namespace
}  // namespace engine
