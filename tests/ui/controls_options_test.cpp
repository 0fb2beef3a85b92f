// The controls and quality rows of "Options" in the real scene: the stored choices shown when it
// opens, each control's change kept in PlayerSettings and the store, the quality ones reaching
// the renderer at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/runtime/runtime.h"
#include "engine/settings/settings.h"
#include "game_data/PlayerSettings.h"
#include "ui/ControlsOptions.h"

namespace {

using PS = PlayerSettings;

// Runs the real game runtime on a settings file in a folder of its own. Each open() is a fresh
// start of the game that reads that file, so a test can write choices beforehand or look at what
// was saved afterwards.
struct ControlsOptionsTest : ::testing::Test {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("deadeye_controls_options_" + std::to_string(::getpid()));

    void SetUp() override {
        engine::set_log_console(false);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::set_data_folder(dir);
        // Closed once the folder is set, so that the next use opens the file in this test's folder
        // and not one left open by an earlier test.
        engine::close_shared_settings();
        register_all_types();
    }
    void TearDown() override {
        // The runtime goes before the store is closed and the folder deleted, so nothing is still
        // using the file at that point.
        rt.reset();
        engine::close_shared_settings();
        reset_run_state();
        std::filesystem::remove_all(dir);
        engine::set_log_console(true);
    }
    void open() {
        RuntimeDef def;
        def.audio = false;
        rt = std::make_unique<GameRuntime>(def);
        ASSERT_TRUE(rt->load("Options"));
        rt->run_frames(2);
    }
    std::string text(const char* name) { return rt->world().find(name)->get_component<engine::Text>()->text; }
    void click(const char* name) { rt->world().find(name)->get_component<engine::Button>()->click(); }
    engine::Slider& slider(const char* name) {
        return *rt->world().find(name)->get_component<engine::Slider>();
    }
    // Opens the file through a second store, so a value returned here has really been written and
    // is not just held in the game's memory. The check inside is an EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    PS stored() {
        engine::SettingsStore store;
        EXPECT_TRUE(store.open((dir / "settings.db").string()));
        return PS::Read(store);
    }

    std::unique_ptr<GameRuntime> rt;
};

TEST_F(ControlsOptionsTest, OpensOnTheStoredChoices) {
    {
        // The inner scope ends this store before open() starts the runtime on the same file.
        engine::SettingsStore store;
        ASSERT_TRUE(store.open((dir / "settings.db").string()));
        PS s;
        s.aimSensitivity = 0.5f;
        s.invertAim = true;
        s.pathLabel = false;
        s.frameCap = 30;
        s.resolutionScale = 60;
        s.shadows = PS::Shadows::Off;
        s.Write(store);
        ASSERT_TRUE(store.flush());
    }
    open();
    // The slider works in powers of two: a sensitivity of 0.5 is 2^-1 and so sits at -1, while the
    // label shows the multiplier itself.
    EXPECT_FLOAT_EQ(slider("AimSensitivitySlider").value(), -1.0f);
    EXPECT_EQ(text("AimSensitivityValue"), "0.50x");
    EXPECT_FLOAT_EQ(slider("ResolutionScaleSlider").value(), 60.0f);
    EXPECT_EQ(text("ResolutionScaleValue"), "60 %");
    EXPECT_EQ(text("InvertAimToggleLabel"), "Invert Aim: On");
    // Left out of the stored changes above, so this row shows the default.
    EXPECT_EQ(text("LeftHandedToggleLabel"), "Left-Handed: Off");
    EXPECT_EQ(text("PathLabelToggleLabel"), "Path Label: Off");
    EXPECT_EQ(text("FrameCapButtonLabel"), "Frame Cap: 30");
    EXPECT_EQ(text("ShadowsButtonLabel"), "Shadows: Off");
    // Read at start, the quality choices hold before the player touches anything.
    EXPECT_FLOAT_EQ(rt->render().resolution_scale(), 0.6f);
}

TEST_F(ControlsOptionsTest, EachControlKeepsItsChoiceAndSavesIt) {
    open();
    // Opening the screen must not change any choice by itself.
    EXPECT_EQ(stored(), PS{});

    click("InvertAimToggle");
    EXPECT_TRUE(PS::current().invertAim);
    EXPECT_EQ(text("InvertAimToggleLabel"), "Invert Aim: On");
    click("LeftHandedToggle");
    click("PathLabelToggle");
    EXPECT_EQ(text("PathLabelToggleLabel"), "Path Label: Off");

    // The cap and the shadows go round.
    const char* caps[] = {"Frame Cap: Max", "Frame Cap: 30", "Frame Cap: 60"};
    for (const char* shown : caps) {
        click("FrameCapButton");
        EXPECT_EQ(text("FrameCapButtonLabel"), shown);
    }
    // A fourth click repeats the first label, which shows the round closing from 60 back to
    // uncapped.
    click("FrameCapButton");
    EXPECT_EQ(PS::current().frameCap, PS::kUncapped);
    // Four clicks over three choices, so High comes up twice and the step from Low back to High is
    // covered.
    const char* shadows[] = {"Shadows: High", "Shadows: Off", "Shadows: Low", "Shadows: High"};
    for (const char* shown : shadows) {
        click("ShadowsButton");
        EXPECT_EQ(text("ShadowsButtonLabel"), shown);
    }

    // Two steps up of the sensitivity are 2^0.5; the slider stops at 4x.
    click("AimSensitivitySliderPlus");
    click("AimSensitivitySliderPlus");
    EXPECT_NEAR(PS::current().aimSensitivity, 1.41421f, 1e-4f);
    EXPECT_EQ(text("AimSensitivityValue"), "1.41x");
    // One step is 0.25 on the slider. From 0.5 six steps reach 2, which is 2^2 = 4x, and the
    // remaining clicks push against the stop.
    for (int i = 0; i < 20; ++i) click("AimSensitivitySliderPlus");
    EXPECT_FLOAT_EQ(PS::current().aimSensitivity, 4.0f);
    // Sixteen steps lead from 2 down to -2, which is 2^-2 = 0.25x; the other 24 must change
    // nothing.
    for (int i = 0; i < 40; ++i) click("AimSensitivitySliderMinus");
    EXPECT_FLOAT_EQ(PS::current().aimSensitivity, 0.25f);
    EXPECT_EQ(text("AimSensitivityValue"), "0.25x");

    // The resolution scale reaches the renderer at once, in steps of 10 down to 50.
    click("ResolutionScaleSliderMinus");
    click("ResolutionScaleSliderMinus");
    EXPECT_EQ(PS::current().resolutionScale, 80);
    EXPECT_FLOAT_EQ(rt->render().resolution_scale(), 0.8f);
    EXPECT_EQ(text("ResolutionScaleValue"), "80 %");
    // Three clicks go from 80 to 50 and the other seven must stay there.
    for (int i = 0; i < 10; ++i) click("ResolutionScaleSliderMinus");
    EXPECT_EQ(PS::current().resolutionScale, 50);
    EXPECT_FLOAT_EQ(rt->render().resolution_scale(), 0.5f);

    // Starts from the defaults and compares whole records, so a control that also altered some
    // other choice would fail here. The left-handed toggle is checked only by this comparison.
    PS expected;
    expected.aimSensitivity = 0.25f;
    expected.invertAim = true;
    expected.leftHanded = true;
    expected.pathLabel = false;
    expected.frameCap = PS::kUncapped;
    expected.resolutionScale = 50;
    expected.shadows = PS::Shadows::High;
    EXPECT_EQ(PS::current(), expected);
    EXPECT_EQ(stored(), expected) << "every change is saved at once";
}

}  // namespace
