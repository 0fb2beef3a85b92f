// The player's controls and quality choices in the settings store: the keys they keep, values
// of the wrong kind or out of range, the frame rate a cap gives, and a fresh run reading them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "engine/core/core.h"
#include "engine/settings/settings.h"
#include "game_data/GlobalData.h"
#include "game_data/PlayerSettings.h"

namespace {

using PS = PlayerSettings;

TEST(PlayerSettings, DefaultsWhenTheStoreHasNothing) {
    // The store is const, so this compiles only while Read accepts a store it cannot change.
    const engine::SettingsStore store;
    const PS s = PS::Read(store);
    // This compares Read with the struct's own defaults. The literals below pin those defaults, so
    // changing one in the struct alone fails here.
    EXPECT_EQ(s, PS{});
    EXPECT_EQ(s.aimSensitivity, 1.0f);
    EXPECT_FALSE(s.invertAim);
    EXPECT_FALSE(s.leftHanded);
    EXPECT_TRUE(s.pathLabel);
    EXPECT_EQ(s.frameCap, 60);
    EXPECT_EQ(s.resolutionScale, 100);
    EXPECT_EQ(s.shadows, PS::Shadows::Low);
}

TEST(PlayerSettings, WritesEachChoiceUnderItsKeyAndReadsItBack) {
    engine::SettingsStore store;
    // The seven choices are moved off their defaults, so a key that was not written or not read
    // back would show up as a default in the last comparison.
    PS s;
    s.aimSensitivity = 2.5f;
    s.invertAim = true;
    s.leftHanded = true;
    s.pathLabel = false;
    s.frameCap = PS::kUncapped;
    s.resolutionScale = 70;
    s.shadows = PS::Shadows::High;
    s.Write(store);
    EXPECT_EQ(store.get_float("Controls.AimSensitivity"), 2.5f);
    EXPECT_EQ(store.get_int("Controls.InvertAim"), 1);
    EXPECT_EQ(store.get_int("Controls.LeftHanded"), 1);
    // The fallback 7 tells a stored 0 from a missing key, which would return 7. The frame cap
    // below needs the same, since kUncapped is stored as 0.
    EXPECT_EQ(store.get_int("Controls.PathLabel", 7), 0);
    EXPECT_EQ(store.get_int("Video.FrameCap", 7), 0);
    EXPECT_EQ(store.get_int("Video.ResolutionScale"), 70);
    // Shadows are stored by number, so renumbering the enum would change the meaning of settings
    // already saved.
    EXPECT_EQ(store.get_int("Video.Shadows"), 2);
    EXPECT_EQ(PS::Read(store), s);
}

// A tampered or foreign store: each bad value is said and falls back to its default alone; the
// good values beside it are kept. `expect` turns the good settings into what is read.
TEST(PlayerSettings, BadValuesFallBackOneByOne) {
    struct Case {
        // The name is printed on failure; write spoils or changes one key, and expect makes the
        // matching change to the settings that should be read.
        const char* name;
        std::function<void(engine::SettingsStore&)> write;
        std::function<void(PS&)> expect;
    };
    // NaN needs a row of its own because it compares false with both ends of a range, so a test
    // for "below the minimum or above the maximum" would not catch it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PS defaults;
    // The rows probe both sides of a limit where they can: sensitivity 4.0 is kept and 4.5
    // refused, scale 50 is kept and 49 refused. The kind of value counts too: a flag stored as the
    // float 1.0 is refused although 1 is a valid flag.
    const Case cases[] = {
        {"sensitivity below the range", [](auto& st) { st.set_float("Controls.AimSensitivity", 0.1f); },
         [&](PS& s) { s.aimSensitivity = defaults.aimSensitivity; }},
        {"sensitivity above the range", [](auto& st) { st.set_float("Controls.AimSensitivity", 4.5f); },
         [&](PS& s) { s.aimSensitivity = defaults.aimSensitivity; }},
        {"sensitivity not a number", [nan](auto& st) { st.set_float("Controls.AimSensitivity", nan); },
         [&](PS& s) { s.aimSensitivity = defaults.aimSensitivity; }},
        {"sensitivity as text", [](auto& st) { st.set_string("Controls.AimSensitivity", "fast"); },
         [&](PS& s) { s.aimSensitivity = defaults.aimSensitivity; }},
        {"sensitivity at its end is fine", [](auto& st) { st.set_float("Controls.AimSensitivity", 4.0f); },
         [](PS& s) { s.aimSensitivity = 4.0f; }},
        {"a flag of 2", [](auto& st) { st.set_int("Controls.InvertAim", 2); },
         [&](PS& s) { s.invertAim = defaults.invertAim; }},
        {"a flag as a float", [](auto& st) { st.set_float("Controls.LeftHanded", 1.0f); },
         [&](PS& s) { s.leftHanded = defaults.leftHanded; }},
        {"a flag of -1", [](auto& st) { st.set_int("Controls.PathLabel", -1); },
         [&](PS& s) { s.pathLabel = defaults.pathLabel; }},
        {"a cap of 45", [](auto& st) { st.set_int("Video.FrameCap", 45); },
         [&](PS& s) { s.frameCap = defaults.frameCap; }},
        {"a cap of 60 is fine", [](auto& st) { st.set_int("Video.FrameCap", 60); },
         [](PS& s) { s.frameCap = 60; }},
        {"a scale of 49", [](auto& st) { st.set_int("Video.ResolutionScale", 49); },
         [&](PS& s) { s.resolutionScale = defaults.resolutionScale; }},
        {"a scale of 101", [](auto& st) { st.set_int("Video.ResolutionScale", 101); },
         [&](PS& s) { s.resolutionScale = defaults.resolutionScale; }},
        {"a scale of 50 is fine", [](auto& st) { st.set_int("Video.ResolutionScale", 50); },
         [](PS& s) { s.resolutionScale = 50; }},
        {"shadows of 3", [](auto& st) { st.set_int("Video.Shadows", 3); },
         [&](PS& s) { s.shadows = defaults.shadows; }},
        {"shadows as text", [](auto& st) { st.set_string("Video.Shadows", "high"); },
         [&](PS& s) { s.shadows = defaults.shadows; }},
    };
    PS good;  // every field away from its default, so a fallback shows
    good.aimSensitivity = 2.0f;
    good.invertAim = true;
    good.leftHanded = true;
    good.pathLabel = false;
    good.frameCap = 30;
    good.resolutionScale = 80;
    good.shadows = PS::Shadows::High;
    for (const Case& c : cases) {
        // A new store for each case keeps one bad value from reaching the next.
        engine::SettingsStore store;
        good.Write(store);
        // Runs after the good settings are written, so it replaces one key and leaves the other
        // six as they were. For a cap of 45, the expected result is the good settings with
        // frameCap back at 60 and the scale still 80.
        c.write(store);
        PS expected = good;
        c.expect(expected);
        EXPECT_EQ(PS::Read(store), expected) << c.name;
    }
}

TEST(PlayerSettings, FrameRateOfEachCapNeverAboveTheDisplay) {
    struct Case {
        int cap, display, expected;
    };
    // The result is the smaller of cap and display rate: 60 on a 50 Hz display gives 50. With no
    // cap the display rate is used. A display rate of 0 or less counts as unknown, so the cap
    // stands as it is, and with no cap the result is 60.
    const Case cases[] = {
        {30, 60, 30},           {60, 60, 60},  {PS::kUncapped, 60, 60},
        {30, 120, 30},          {60, 120, 60}, {PS::kUncapped, 120, 120},
        {60, 50, 50},           {30, 24, 24},  {60, 0, 60},
        {PS::kUncapped, 0, 60}, {30, -1, 30},
    };
    for (const Case& c : cases) {
        PS s;
        s.frameCap = c.cap;
        EXPECT_EQ(s.FrameRateFor(c.display), c.expected) << "cap " << c.cap << " display " << c.display;
    }
}

TEST(PlayerSettings, DescribesEveryChoice) {
    // Three fields are changed and the rest keep their defaults, so the text shows both. No cap
    // reads as "none" and not as its stored 0, and the sensitivity has two decimals.
    PS s;
    s.aimSensitivity = 0.5f;
    s.frameCap = PS::kUncapped;
    s.shadows = PS::Shadows::Off;
    EXPECT_EQ(s.Describe(),
              "aim 0.50x, invert aim off, left-handed off, path label on, frame cap none, resolution 100 %, "
              "shadows off");
}

// What Save writes, a fresh run (the shared store closed, the run's state reset) reads.
TEST(PlayerSettings, SavedChoicesAreReadByTheNextRun) {
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / "deadeye_player_settings";
    // Clears what an interrupted earlier run may have left, since the first check below expects
    // defaults.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    engine::set_data_folder(folder);
    // The folder is set first, then the shared store is closed and the state reset, so that
    // settings used from here on come from the new, empty folder and not from an earlier test.
    engine::close_shared_settings();
    reset_game_data_state();
    EXPECT_EQ(PS::current(), PS{});
    // current() gives access to the live settings, so these assignments change what Save writes.
    PS::current().aimSensitivity = 0.25f;
    PS::current().leftHanded = true;
    PS::current().frameCap = 30;
    EXPECT_TRUE(PS::Save());
    // A copy, taken before the reset below, so the final comparison has something independent of
    // the live settings.
    const PS saved = PS::current();

    engine::close_shared_settings();
    reset_game_data_state();
    EXPECT_EQ(PS::current(), saved);
    // The store is closed before its folder is deleted, so the shared store is not left open on
    // files that are gone.
    engine::close_shared_settings();
    std::filesystem::remove_all(folder);
}

}  // namespace
