#include "ui/UIEvents.h"

#include "ads/AdService.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "level/GameManager.h"
#include "level/Timer.h"
#include "selection/LevelsTable.h"
#include "selection/TableLevel.h"
#include "services/BlackArea.h"
#include "ui/WinDialog.h"

namespace {

// Panels hide at scale 0 and never deactivate, so lookups by name keep finding them.
void show_panel(engine::World& world, const char* name, bool shown, const char* function) {
    engine::Object* panel = world.find(name);
    if (!panel) {
        engine::log_warning(std::string("UIEvents.") + function + ": no panel \"" + name + "\"");
        return;
    }
    panel->set_local_scale(glm::vec3(shown ? 1.0f : 0.0f));
}

void stop_clock() {
    if (Timer::instance) Timer::instance->Stop();
}

void continue_clock() {
    if (Timer::instance) Timer::instance->Continue();
}

GameManager* level_controller(const char* function) {
    GameManager* gm = GameManager::instance.get();
    if (!gm) engine::log_warning(std::string("UIEvents.") + function + ": no level controller in this scene");
    return gm;
}

// A video button: offers the video when one is ready, else says so and asks for a new one.
void set_video_button(engine::World& world, const char* name, const std::string& offer,
                      const char* function) {
    engine::Object* button = world.find(name);
    if (!button) {
        engine::log_warning(std::string("UIEvents.") + function + ": no button \"" + name + "\"");
        return;
    }
    engine::Object* first = button->child(0);
    engine::Text* label = first ? first->get_component<engine::Text>() : nullptr;
    auto* control = button->get_component<engine::Button>();
    const bool ready = GlobalData::gRewardAdsReady;
    if (label) label->text = ready ? offer : "Video Not Available";
    if (control) control->interactable = ready;
    if (!ready) ad_service::CallAdMob(world, "RequestRewardBasedVideoAd");
}

}  // namespace

void UIEvents::on_create() {
    if (!instance) instance = this;
}

void UIEvents::GameOneStarWin() {
    if (GameManager* gm = level_controller("GameOneStarWin")) gm->LevelCompleted(StarsNumber::ONE);
}

void UIEvents::GameTwoStarsWin() {
    if (GameManager* gm = level_controller("GameTwoStarsWin")) gm->LevelCompleted(StarsNumber::TWO);
}

void UIEvents::GameThreeStarsWin() {
    if (GameManager* gm = level_controller("GameThreeStarsWin")) gm->LevelCompleted(StarsNumber::THREE);
}

void UIEvents::GameNextButtonEvent() {
    if (GameManager* gm = level_controller("GameNextButtonEvent")) gm->NextLevel();
}

void UIEvents::GameBackButtonEvent() {
    if (GameManager* gm = level_controller("GameBackButtonEvent")) gm->PreviousLevel();
}

void UIEvents::GameRefreshButtonEvent() {
    if (GameManager* gm = level_controller("GameRefreshButtonEvent")) gm->ResetGame();
}

void UIEvents::WinDialogNextButtonEvent() {
    TableLevel* selected = TableLevel::selectedLevel.get();
    if (!selected) {
        engine::log_warning("UIEvents.WinDialogNextButtonEvent: no level selected");
        return;
    }
    if (selected->ID == static_cast<int>(LevelsTable::levels.size())) {
        LoadLevelsScene();
        return;
    }
    BlackArea::Hide();
    if (WinDialog::instance) WinDialog::instance->Hide();
    if (GameManager* gm = level_controller("WinDialogNextButtonEvent")) gm->NextLevel();
}

void UIEvents::LoadLevelsScene() {
    start_routine("LoadSceneAsync", LoadSceneAsync("Levels"));
}

engine::Routine UIEvents::LoadSceneAsync(std::string sceneName) {
    if (sceneName.empty()) co_return;
    world().load_scene_async(sceneName);
    co_await engine::next_frame();
}

void UIEvents::CloseInLevelPanels() {
    for (const char* name : {"PausePanel", "OutOfArrowPanel", "GetRewardPanel"})
        if (engine::Object* panel = world().find(name)) panel->set_local_scale(glm::vec3(0.0f));
}

void UIEvents::GameScenePauseButton() {
    engine::log_info("Pause Button Pressed!");
    BlackArea::Show();
    stop_clock();
    set_video_button(world(), "BypassLevel", "Bypass This  Level\n(By watching video)",
                     "GameScenePauseButton");
    show_panel(world(), "PausePanel", true, "GameScenePauseButton");
    engine::Object* slider = world().find("MusicVolumeSlider");
    if (auto* s = slider ? slider->get_component<engine::Slider>() : nullptr)
        s->set_value(GlobalData::gMusicVolumeRate);
}

void UIEvents::PausePanelContinueButton() {
    BlackArea::Hide();
    show_panel(world(), "PausePanel", false, "PausePanelContinueButton");
    continue_clock();
}

// The clock stays stopped: the ad service continues it when the video closes.
void UIEvents::PausePanelBypassButton() {
    BlackArea::Hide();
    show_panel(world(), "PausePanel", false, "PausePanelBypassButton");
    GlobalData::gCurrentRewardType = 3;
    ad_service::CallAdMob(world(), "ShowRewardBasedVideoAd");
}

void UIEvents::GameSceneOutOfArrows() {
    engine::log_info("Out Of Arrows !");
    BlackArea::Show();
    stop_clock();
    GameManager* gm = level_controller("GameSceneOutOfArrows");
    int arrows = 0;
    if (gm) {
        // Half the level's arrows come at once, whether or not a video follows.
        gm->ArrowLeft += gm->ArrowTotalCount / 2;
        gm->ShowArrowLeft();
        arrows = gm->ArrowLeft;
    }
    set_video_button(world(), "GetArrow", "Get " + std::to_string(arrows) + " arrows more",
                     "GameSceneOutOfArrows");
    show_panel(world(), "OutOfArrowPanel", true, "GameSceneOutOfArrows");
}

void UIEvents::OutOfArrowPanelGetArrowButton() {
    BlackArea::Hide();
    show_panel(world(), "OutOfArrowPanel", false, "OutOfArrowPanelGetArrowButton");
    GlobalData::gCurrentRewardType = 2;
    ad_service::CallAdMob(world(), "ShowRewardBasedVideoAd");
}

void UIEvents::OutOfArrowPanelCloseButton() {
    BlackArea::Hide();
    show_panel(world(), "OutOfArrowPanel", false, "OutOfArrowPanelCloseButton");
    continue_clock();
}

void UIEvents::ShowGetRewardPanel() {
    BlackArea::Show();
    show_panel(world(), "GetRewardPanel", true, "ShowGetRewardPanel");
    stop_clock();
}

void UIEvents::GetArrowOK() {
    if (GameManager* gm = level_controller("GetArrowOK")) {
        gm->ArrowLeft += gm->ArrowTotalCount / 2;
        gm->ShowArrowLeft();
    }
    BlackArea::Hide();
    show_panel(world(), "GetRewardPanel", false, "GetArrowOK");
    continue_clock();
}
