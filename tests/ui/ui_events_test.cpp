// The in-level panels: pause, out of arrows and the arrow reward, with the overlay behind them
// and the level clock they stop and continue.
#include <gtest/gtest.h>

#include "tests/level/fake_ads.h"
#include "tests/level/level_world.h"

namespace {

using level_test::FakeAdMob;
using level_test::LevelWorld;

bool dimmed() {
    return BlackArea::blackAreaAnimator && BlackArea::blackAreaAnimator->get_bool("Running");
}

float scale_of(const LevelWorld& lw, const char* name) {
    return lw.find(name)->local_scale().x;
}

std::string first_child_label(const LevelWorld& lw, const char* name) {
    return lw.find(name)->child(0)->get_component<engine::Text>()->text;
}

struct Panels : ::testing::Test {
    void SetUp() override {
        level_test::add_fake_ads(*lw.world);
        ASSERT_TRUE(lw.start(1, 1));
    }
    UIEvents& ui() { return *UIEvents::instance; }
    LevelWorld lw;
};

TEST_F(Panels, OutOfArrowsGivesHalfTheLevelsArrowsAtOnceAndAgainAfterTheVideo) {
    const struct {
        int total, at_open, after_reward;
    } cases[] = {{10, 5, 10}, {7, 3, 6}, {1, 0, 0}, {15, 7, 14}};
    GlobalData::gRewardAdsReady = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        GameManager& gm = lw.gm();
        gm.ArrowTotalCount = c.total;
        gm.ArrowLeft = 0;
        ui().GameSceneOutOfArrows();
        EXPECT_EQ(gm.ArrowLeft, c.at_open);
        EXPECT_EQ(first_child_label(lw, "GetArrow"), "Get " + std::to_string(c.at_open) + " arrows more");
        EXPECT_TRUE(lw.component<engine::Button>("GetArrow")->interactable);
        EXPECT_EQ(lw.text("myArrow"),
                  "Arrow Left : " + std::to_string(c.at_open) + "/" + std::to_string(c.total));
        EXPECT_EQ(scale_of(lw, "OutOfArrowPanel"), 1.0f);

        ui().OutOfArrowPanelGetArrowButton();
        EXPECT_EQ(GlobalData::gCurrentRewardType, 2);
        EXPECT_EQ(scale_of(lw, "OutOfArrowPanel"), 0.0f);
        ui().ShowGetRewardPanel();  // the reward granted
        EXPECT_EQ(scale_of(lw, "GetRewardPanel"), 1.0f);
        ui().GetArrowOK();
        EXPECT_EQ(gm.ArrowLeft, c.after_reward);
        EXPECT_EQ(scale_of(lw, "GetRewardPanel"), 0.0f);
        EXPECT_FALSE(dimmed());
    }
    EXPECT_EQ(FakeAdMob::calls["ShowRewardBasedVideoAd"], 4);
}

TEST_F(Panels, WithoutAVideoTheButtonsSaySoAndAskForOne) {
    GlobalData::gRewardAdsReady = false;
    ui().GameSceneOutOfArrows();
    EXPECT_EQ(first_child_label(lw, "GetArrow"), "Video Not Available");
    EXPECT_FALSE(lw.component<engine::Button>("GetArrow")->interactable);
    ui().OutOfArrowPanelCloseButton();
    EXPECT_EQ(scale_of(lw, "OutOfArrowPanel"), 0.0f);
    EXPECT_FALSE(dimmed());

    ui().GameScenePauseButton();
    EXPECT_EQ(first_child_label(lw, "BypassLevel"), "Video Not Available");
    EXPECT_FALSE(lw.component<engine::Button>("BypassLevel")->interactable);
    EXPECT_EQ(FakeAdMob::calls["RequestRewardBasedVideoAd"], 2);  // one request per opening

    GlobalData::gRewardAdsReady = true;
    ui().PausePanelContinueButton();
    ui().GameScenePauseButton();
    EXPECT_EQ(first_child_label(lw, "BypassLevel"), "Bypass This  Level\n(By watching video)");
    EXPECT_TRUE(lw.component<engine::Button>("BypassLevel")->interactable);
    EXPECT_EQ(FakeAdMob::calls["RequestRewardBasedVideoAd"], 2);
}

TEST_F(Panels, PanelsStopTheClockAndItsButtonsContinueIt) {
    Timer& clock = *Timer::instance;
    const struct {
        const char* step;
        void (UIEvents::*press)();
        bool clock_runs;
        bool dim;
    } steps[] = {
        {"pause", &UIEvents::GameScenePauseButton, false, true},
        {"pause again", &UIEvents::GameScenePauseButton, false, true},
        {"continue", &UIEvents::PausePanelContinueButton, true, false},
        {"continue again", &UIEvents::PausePanelContinueButton, true, false},
        {"out of arrows", &UIEvents::GameSceneOutOfArrows, false, true},
        {"close it", &UIEvents::OutOfArrowPanelCloseButton, true, false},
        {"out of arrows", &UIEvents::GameSceneOutOfArrows, false, true},
        {"watch for arrows", &UIEvents::OutOfArrowPanelGetArrowButton, false, false},
        {"reward granted", &UIEvents::ShowGetRewardPanel, false, true},
        {"reward confirmed", &UIEvents::GetArrowOK, true, false},
        {"pause", &UIEvents::GameScenePauseButton, false, true},
        {"bypass: the video's close continues it", &UIEvents::PausePanelBypassButton, false, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const int before = clock.timeInSeconds;
        (ui().*s.press)();
        EXPECT_EQ(clock.isRunning, s.clock_runs);
        EXPECT_EQ(dimmed(), s.dim);
        lw.seconds(2.0f);
        if (s.clock_runs)
            EXPECT_GE(clock.timeInSeconds, before + 2);
        else
            EXPECT_EQ(clock.timeInSeconds, before);
    }
    EXPECT_EQ(GlobalData::gCurrentRewardType, 3);
}

TEST_F(Panels, PauseShowsTheMusicVolume) {
    GlobalData::gMusicVolumeRate = 0.8f;
    ui().GameScenePauseButton();
    EXPECT_EQ(scale_of(lw, "PausePanel"), 1.0f);
    EXPECT_FLOAT_EQ(lw.component<engine::Slider>("MusicVolumeSlider")->value(), 0.8f);
    ui().PausePanelContinueButton();
    EXPECT_EQ(scale_of(lw, "PausePanel"), 0.0f);
}

// Pausing ducks the music and stops the effects, and the buttons still click; continuing (or
// leaving by the bypass video or for the level table) gives the music back.
TEST(PausedSound, PausingDucksTheMusicAndStopsTheEffects) {
    LevelWorld lw(/*with_audio=*/true);
    level_test::add_fake_ads(*lw.world);
    ASSERT_TRUE(lw.start(1, 1));
    engine::Mixer& mixer = lw.world->get_system<engine::AudioSystem>()->mixer();
    auto* music = lw.component<engine::AudioSource>("Music");
    auto* effects = lw.component<engine::AudioSource>("SoundEffect");
    auto* click = lw.component<engine::AudioSource>("ButtonPressedEffect");
    ASSERT_TRUE(music && effects && click);
    UIEvents& ui = *UIEvents::instance;
    for (void (UIEvents::*way_out)() : {&UIEvents::PausePanelContinueButton,
                                        &UIEvents::PausePanelBypassButton, &UIEvents::LoadLevelsScene}) {
        music->play();
        effects->loop = true;  // an effect still sounding when the pause comes
        effects->play();
        lw.frames(1);
        ASSERT_TRUE(effects->is_playing());
        const float full = mixer.effective_volume(music->mixer_source());
        ASSERT_GT(full, 0.0f);

        ui.GameScenePauseButton();
        click->play();
        lw.frames(1);
        EXPECT_FLOAT_EQ(mixer.effective_volume(music->mixer_source()), full * UIEvents::kPausedMusicVolume);
        EXPECT_FALSE(effects->is_playing());
        EXPECT_TRUE(click->is_playing()) << "the pause button's own click";

        (ui.*way_out)();
        EXPECT_FLOAT_EQ(mixer.group_volume(engine::SoundGroup::music), 1.0f);
        if (way_out == &UIEvents::LoadLevelsScene) break;  // the level goes, its music with it
        lw.frames(1);
        EXPECT_FLOAT_EQ(mixer.effective_volume(music->mixer_source()), full);
        effects->loop = false;
        effects->stop();
    }
}

// The pause panel's slider is the music volume: the level's music and the shared holder's music
// source follow it, and later levels start from it.
TEST_F(Panels, ThePauseSliderSetsTheMusicVolume) {
    ui().GameScenePauseButton();
    lw.component<engine::Slider>("MusicVolumeSlider")->set_value(0.3f);
    EXPECT_FLOAT_EQ(GlobalData::gMusicVolumeRate, 0.3f);
    EXPECT_FLOAT_EQ(lw.component<engine::AudioSource>("Music")->volume, 0.3f);
    ASSERT_TRUE(AudioSources::instance);
    EXPECT_FLOAT_EQ(AudioSources::instance->MusicAudioSource()->volume, 0.3f);
    ui().PausePanelContinueButton();
    ui().GameScenePauseButton();  // opening again shows the same value and changes nothing
    EXPECT_FLOAT_EQ(lw.component<engine::Slider>("MusicVolumeSlider")->value(), 0.3f);
    EXPECT_FLOAT_EQ(GlobalData::gMusicVolumeRate, 0.3f);
}

TEST_F(Panels, ButtonsReachTheirHandlersByTheirBindings) {
    lw.component<engine::Button>("PauseButton")->click();
    EXPECT_EQ(scale_of(lw, "PausePanel"), 1.0f);
    lw.component<engine::Button>("ContinueButton")->click();
    EXPECT_EQ(scale_of(lw, "PausePanel"), 0.0f);
    engine::LogCapture log;
    lw.component<engine::Button>("RefreshButton")->click();
    EXPECT_TRUE(log.contains("Reset Your Game Here"));
}

// The full-screen aim control lies under the heads-up buttons and the joystick knob, so a tap
// on them is theirs and a tap anywhere else begins an aim.
TEST_F(Panels, HeadsUpButtonsLieAboveTheAimControl) {
    auto hit_at = [&](const char* name) {
        const glm::vec2 centre = lw.component<engine::UiRect>(name)->screen_rect().center();
        engine::Object* o = engine::ui_hit_test(*lw.world, centre);
        while (o && o->parent() && o->name() != name) o = o->parent();
        return o ? o->name() : std::string("nothing");
    };
    for (const char* name : {"PauseButton", "RefreshButton", "NextButton", "BackButton", "JoystickCnob"})
        EXPECT_EQ(hit_at(name), name);
    engine::Object* middle = engine::ui_hit_test(*lw.world, {700.0f, 400.0f});
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->name(), "BigAimButton");
}

// A level won with a panel open (the last arrow's flight ends while the pause panel is up):
// completion closes it, so the next level starts with no panel over it and its clock running.
TEST_F(Panels, AWinClosesTheOpenPanelAndTheNextLevelRuns) {
    const struct {
        const char* panel;
        void (UIEvents::*open)();
    } cases[] = {{"PausePanel", &UIEvents::GameScenePauseButton},
                 {"OutOfArrowPanel", &UIEvents::GameSceneOutOfArrows},
                 {"GetRewardPanel", &UIEvents::ShowGetRewardPanel}};
    int level = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        (ui().*c.open)();
        ASSERT_EQ(scale_of(lw, c.panel), 1.0f);
        GameManager& gm = lw.gm();
        gm.ZombieKilled = gm.ZombieToKill;
        ASSERT_TRUE(gm.CheckLevelComplete());
        EXPECT_EQ(scale_of(lw, c.panel), 0.0f);
        EXPECT_EQ(scale_of(lw, "ReportData"), 1.0f);  // the win dialog is what shows

        ui().WinDialogNextButtonEvent();
        lw.seconds(2.0f);
        EXPECT_EQ(TableLevel::selectedLevel->ID, ++level);
        for (const char* panel : {"PausePanel", "OutOfArrowPanel", "GetRewardPanel"})
            EXPECT_EQ(scale_of(lw, panel), 0.0f) << panel;
        EXPECT_TRUE(Timer::instance->isRunning);
        EXPECT_GE(Timer::instance->timeInSeconds, 2);
        EXPECT_FALSE(dimmed());
    }
}

// After a panel closes the overlay fades out for 0.3 s; a tap in that time is the aim's. While
// the overlay is shown it keeps the aim from taking touches.
TEST_F(Panels, AFadingOverlayLetsTheNextTapReachTheAim) {
    auto& router = *lw.world->get_system<engine::UiSystem>();
    const glm::vec2 at{700.0f, 400.0f};
    auto tap = [&](std::int64_t id, engine::PointerPhase phase) {
        engine::PointerInput p;
        p.phase = phase;
        p.id = id;
        p.position = at;
        router.push(p);
        lw.frames(1);
    };
    ui().GameScenePauseButton();
    lw.seconds(0.5f);
    EXPECT_NE(engine::ui_hit_test(*lw.world, at)->name(), "BigAimButton");

    ui().PausePanelContinueButton();
    lw.frames(2);  // well inside the fade-out
    tap(1, engine::PointerPhase::down);
    EXPECT_TRUE(lw.gm().isAiming);
    tap(1, engine::PointerPhase::up);
    EXPECT_FALSE(lw.gm().isAiming);
    EXPECT_EQ(lw.gm().ArrowLeft, lw.gm().ArrowTotalCount - 1);
}

TEST(Overlay, OneHideHidesWhateverNumberOfShows) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    EXPECT_FALSE(dimmed());  // hidden as its object became active
    BlackArea::Show();
    BlackArea::Show();
    EXPECT_TRUE(dimmed());
    BlackArea::Hide();
    EXPECT_FALSE(dimmed());
}

TEST(Overlay, AfterASceneChangeTheNewScenesOverlayTakesOver) {
    LevelWorld lw;
    ASSERT_TRUE(lw.start(1, 1));
    engine::Ref<engine::AnimatorComponent> first = BlackArea::blackAreaAnimator;
    ASSERT_TRUE(lw.start(1, 1));
    EXPECT_FALSE(first);
    ASSERT_TRUE(BlackArea::blackAreaAnimator);
    BlackArea::Show();
    EXPECT_TRUE(dimmed());
}

TEST(Overlay, WithoutAnOverlayShowAndHideDoNothing) {
    BlackArea::blackAreaAnimator.reset();
    BlackArea::Show();
    BlackArea::Hide();
    EXPECT_FALSE(dimmed());
}

}  // namespace
