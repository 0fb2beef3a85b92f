/*
 * Turns button presses, slider changes and game events into panel changes, scene loads, ad
 * requests and calls on the level controller. In a level, opening a panel typically raises the
 * black backdrop and stops the clock, and the handler that closes it has to undo what the opening
 * one did. Handlers that lead to a video store a reward type in GlobalData first and leave the
 * clock stopped. Scene changes go through the LoadSceneAsync routine, and the chosen mission and
 * level travel in static references. Missing objects are mostly logged or skipped, so one handler
 * class can serve scenes with different contents.
 */
#include "ui/UIEvents.h"

#include <algorithm>
#include <cstdio>

#include "ads/AdPackage.h"
#include "ads/AdService.h"
#include "engine/audio/audio.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "level/GameManager.h"
#include "level/Timer.h"
#include "progress/DataManager.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/Pointer.h"
#include "selection/ScrollSlider.h"
#include "selection/TableLevel.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"
#include "ui/ButtomPressedAound.h"
#include "ui/ConfirmDialog.h"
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

// Does nothing in a scene without a timer, so panel handlers can call it freely.
void stop_clock() {
    if (Timer::instance) Timer::instance->Stop();
}

void continue_clock() {
    if (Timer::instance) Timer::instance->Continue();
}

// A paused level ducks its music and silences its effects (a zombie's groan, a flying arrow);
// its buttons still click. Every way out of the pause panel gives the music back.
void pause_sound(engine::World& world, bool paused) {
    auto* audio = world.get_system<engine::AudioSystem>();
    if (!audio) return;
    engine::Mixer& mixer = audio->mixer();
    // The group volume is separate from the source volumes that ChangeMusicLevel sets, so going
    // back to 1 keeps the player's own setting. The value is absolute, so calling this twice does
    // not duck the music twice.
    mixer.set_group_volume(engine::SoundGroup::music, paused ? UIEvents::kPausedMusicVolume : 1.0f);
    if (paused) mixer.stop_group(engine::SoundGroup::effects);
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
    // The label is taken from the button's first child, so the order of children in the scene
    // matters.
    engine::Object* first = button->child(0);
    engine::Text* label = first ? first->get_component<engine::Text>() : nullptr;
    auto* control = button->get_component<engine::Button>();
    const bool ready = GlobalData::gRewardAdsReady;
    if (label) label->text = ready ? offer : "Video Not Available";
    if (control) control->interactable = ready;
    // The request does not update this button; the flag is read again only when this function next
    // runs, when a panel is opened again.
    if (!ready) ad_service::CallAdMob(world, "RequestRewardBasedVideoAd");
}

}  // namespace

void UIEvents::on_create() {
    // A handler created while another one is still referenced leaves that reference alone.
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
    // IDs count from 1, so the last level's ID equals the table's size: with 20 levels, ID 20 goes
    // back to the level table and ID 19 goes on to the next level.
    if (selected->ID == static_cast<int>(LevelsTable::levels.size())) {
        LoadLevelsScene();
        return;
    }
    BlackArea::Hide();
    if (WinDialog::instance) WinDialog::instance->Hide();
    if (GameManager* gm = level_controller("WinDialogNextButtonEvent")) gm->NextLevel();
}

void UIEvents::LoadLevelsScene() {
    pause_sound(world(), false);  // left from the pause panel: the ducked music must not come along
    start_routine("LoadSceneAsync", LoadSceneAsync("Levels"));
}

// The name is taken by value because the routine may outlive the caller's string, such as the one
// LevelButtonEvent passes from the mission's level list.
engine::Routine UIEvents::LoadSceneAsync(std::string sceneName) {
    if (sceneName.empty()) co_return;
    world().load_scene_async(sceneName);
    co_await engine::next_frame();
}

// Unlike show_panel, this stays silent about a missing panel. It changes only the scale; the
// backdrop, the clock and the music volume are left to the caller.
void UIEvents::CloseInLevelPanels() {
    for (const char* name : {"PausePanel", "OutOfArrowPanel", "GetRewardPanel"})
        if (engine::Object* panel = world().find(name)) panel->set_local_scale(glm::vec3(0.0f));
}

void UIEvents::GameScenePauseButton() {
    engine::log_info("Pause Button Pressed!");
    BlackArea::Show();
    stop_clock();
    // Set up before the panel is shown, so the offer matches the ad state from the moment the
    // player sees it.
    set_video_button(world(), "BypassLevel", "Bypass This  Level\n(By watching video)",
                     "GameScenePauseButton");
    show_panel(world(), "PausePanel", true, "GameScenePauseButton");
    pause_sound(world(), true);
    // The slider starts from the stored rate, so it agrees with the volume chosen earlier. A pause
    // panel without this slider is accepted without a warning.
    engine::Object* slider = world().find("MusicVolumeSlider");
    if (auto* s = slider ? slider->get_component<engine::Slider>() : nullptr)
        s->set_value(GlobalData::gMusicVolumeRate);
}

// Undoes the four things GameScenePauseButton did: backdrop, panel, sound and clock. A new side
// effect of pausing needs its reverse here and in the other ways out.
void UIEvents::PausePanelContinueButton() {
    BlackArea::Hide();
    show_panel(world(), "PausePanel", false, "PausePanelContinueButton");
    pause_sound(world(), false);
    continue_clock();
}

// The clock stays stopped: the ad service continues it when the video closes.
void UIEvents::PausePanelBypassButton() {
    BlackArea::Hide();
    show_panel(world(), "PausePanel", false, "PausePanelBypassButton");
    pause_sound(world(), false);
    // Set before the ad call, so the type is in place by the time a video can pay out. The values
    // used by these handlers are 1 for a mission unlock, 2 for arrows and 3 for a level bypass.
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
        gm->AddHalfTheArrows();
        // Read after the addition, so the label counts the arrows just given. Without a controller
        // the offer says 0, but the panel still opens.
        arrows = gm->ArrowLeft;
    }
    set_video_button(world(), "GetArrow", "Get " + std::to_string(arrows) + " arrows more",
                     "GameSceneOutOfArrows");
    show_panel(world(), "OutOfArrowPanel", true, "GameSceneOutOfArrows");
}

// The clock is not continued here, unlike in the close handler, because a video is expected to
// follow.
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
    // The clock may be running again by now, since the ad service continues it when a video
    // closes. GetArrowOK starts it once more.
    stop_clock();
}

void UIEvents::GetArrowOK() {
    // This comes on top of the arrows GameSceneOutOfArrows gave when the panel opened, so a
    // watched video adds a second helping.
    if (GameManager* gm = level_controller("GetArrowOK")) gm->AddHalfTheArrows();
    BlackArea::Hide();
    show_panel(world(), "GetRewardPanel", false, "GetArrowOK");
    continue_clock();
}

// ---------------------------------------------------------------------------------------------
// Scene flow of the menus

namespace {

constexpr const char* kGameScene = "Scene_VovevuzAzaz_Empty";

// Reads the scale convention of show_panel: above 0 means shown. A panel the scene lacks counts as
// hidden, without a warning.
bool panel_shown(engine::World& world, const char* name) {
    const engine::Object* panel = world.find(name);
    return panel && panel->local_scale().x > 0.0f;
}

}  // namespace

void UIEvents::MissionButtonEvent(Mission* mission) {
    if (!mission) {
        engine::log_info("Mission reference is undefined");
        return;
    }
    if (!mission->isLocked) {
        // Set before the scene change, because LevelButtonEvent and LoadGameScene read the
        // selection later.
        Mission::selectedMission = mission;
        LoadLevelsScene();
        return;
    }
    engine::log_info("Mission Locked, ID =  " + std::to_string(mission->ID));
    BlackArea::Show();
    show_panel(world(), "AdToUnLockPanel", true, "MissionButtonEvent");
    // The unlock reward applies to the selected mission.
    Mission::selectedMission = mission;
}

// The mission to unlock is not passed on: MissionButtonEvent has already stored the locked one in
// selectedMission.
void UIEvents::AdToUnLockPanel_Yes() {
    BlackArea::Hide();
    show_panel(world(), "AdToUnLockPanel", false, "AdToUnLockPanel_Yes");
    GlobalData::gCurrentRewardType = 1;
    ad_service::CallAdMob(world(), "ShowRewardBasedVideoAd");
}

void UIEvents::AdToUnLockPanel_No() {
    BlackArea::Hide();
    show_panel(world(), "AdToUnLockPanel", false, "AdToUnLockPanel_No");
}

void UIEvents::LevelButtonEvent(TableLevel* tableLevel) {
    if (!tableLevel) {
        engine::log_info("tableLevel reference is undefined");
        return;
    }
    if (tableLevel->isLocked) {
        engine::log_info("tableLevel Locked, ID =  " + std::to_string(tableLevel->ID));
        return;
    }
    // Stored before the checks below, so the level stays selected even when the mission turns out
    // not to have it. WinDialogNextButtonEvent reads this selection to tell whether the last level
    // was played.
    TableLevel::selectedLevel = tableLevel;
    const Mission* mission = Mission::selectedMission.get();
    const LevelsManager* manager = mission ? mission->levelsManagerComponent.get() : nullptr;
    // Turns the ID, which counts from 1, into a list index: ID 3 uses levels[2]. The range check
    // that follows also catches an ID of 0, which would give -1.
    const int index = tableLevel->ID - 1;
    if (!manager || index < 0 || index >= static_cast<int>(manager->levels.size())) {
        engine::log_warning("UIEvents.LevelButtonEvent: the selected mission has no level " +
                            std::to_string(tableLevel->ID));
        return;
    }
    // SCENE_OBJECT levels all open the one shared game scene, while SCENE levels each name their
    // own.
    switch (manager->contentType) {
        case ContentType::SCENE_OBJECT:
            LoadGameScene();
            break;
        case ContentType::SCENE: {
            const std::string& scene = manager->levels[index].sceneName;
            if (scene.empty())
                engine::log_warning("Empty Scene Name for <b>level " + std::to_string(tableLevel->ID) +
                                    "</b>");
            else
                start_routine("LoadSceneAsync", LoadSceneAsync(scene));
            break;
        }
    }
}

void UIEvents::PointerButtonEvent(Pointer* pointer) {
    if (!pointer || !pointer->group) return;
    ScrollSlider* current = ScrollSlider::instance.get();
    ScrollSlider* first = world().find_component<ScrollSlider>();
    if (!current || !first) return;
    // The order matters: the current pointer is turned off before the index moves to the clicked
    // page, and the move to that page comes last.
    current->DisableCurrentPointer();
    first->currentGroupIndex = pointer->group->Index;
    current->GoToCurrentGroup();
}

void UIEvents::ButtonPressed() {
    ButtomPressedAound::PlayClick(world());
}

void UIEvents::LoadMainScene() {
    start_routine("LoadSceneAsync", LoadSceneAsync("Main"));
}

void UIEvents::LoadMissionsScene() {
    start_routine("LoadSceneAsync", LoadSceneAsync("Missions"));
}

void UIEvents::LoadOptionsScene() {
    start_routine("LoadSceneAsync", LoadSceneAsync("Options"));
}

void UIEvents::LoadHowToPlayScene() {
    // Reset before loading, so the index already says page 1 when the new scene starts.
    GlobalData::gCurrentHTP_Pageidx = 1;
    start_routine("LoadSceneAsync", LoadSceneAsync("HowToPlay"));
}

void UIEvents::LoadGameScene() {
    const Mission* mission = Mission::selectedMission.get();
    // The mission serves only the log line here; without one the title is empty and the scene
    // still loads.
    engine::log_info("MissionText=" + (mission ? mission->missionTitle : std::string()));
    start_routine("LoadSceneAsync", LoadSceneAsync(kGameScene));
}

engine::Routine UIEvents::MyExit() {
    // Waits in real time, so a slowed or stopped game time does not hold up the exit.
    co_await engine::wait_seconds_realtime(1.0f);
    world().quit();
}

void UIEvents::ExitButtonEvent() {
    start_routine("MyExit", MyExit());
}

void UIEvents::GameSceneBackKey() {
    // The pause panel is tested first because it is the one panel this key closes. Going through
    // the button handlers keeps backdrop, sound and clock in step with the panel.
    if (panel_shown(world(), "PausePanel")) {
        PausePanelContinueButton();
        return;
    }
    for (const char* other : {"OutOfArrowPanel", "GetRewardPanel", "ReportData"})
        if (panel_shown(world(), other)) return;
    GameScenePauseButton();
}

// An empty reference or an object without the component becomes a null pointer, which
// MissionButtonEvent logs and ignores. The two forms below rely on the same kind of check in their
// handlers.
void UIEvents::MissionButtonMessage(engine::Ref<engine::Object> mission) {
    MissionButtonEvent(mission ? mission->get_component<Mission>() : nullptr);
}

void UIEvents::LevelButtonMessage(engine::Ref<engine::Object> level) {
    LevelButtonEvent(level ? level->get_component<TableLevel>() : nullptr);
}

void UIEvents::PointerButtonMessage(engine::Ref<engine::Object> pointer) {
    PointerButtonEvent(pointer ? pointer->get_component<Pointer>() : nullptr);
}

// ---------------------------------------------------------------------------------------------
// Confirmations

namespace {

using AdEvent = AdPackage::AdEvent::Event;

// Returns null both for a missing object and for one without the component, so callers must test
// the result.
ConfirmDialog* confirm_dialog(engine::World& world, const char* name, const char* function) {
    engine::Object* o = world.find(name);
    ConfirmDialog* dialog = o ? o->get_component<ConfirmDialog>() : nullptr;
    if (!dialog) engine::log_warning(std::string("UIEvents.") + function + ": no dialog \"" + name + "\"");
    return dialog;
}

}  // namespace

void UIEvents::ShowResetGameConfirmDialog() {
    ad_service::ShowAdvertisment(world(), static_cast<int>(AdEvent::ON_SHOW_RESET_GAME_DIALOG));
    if (ConfirmDialog* d = confirm_dialog(world(), "ResetGameConfirmDialog", "ShowResetGameConfirmDialog"))
        d->Show();
}

void UIEvents::ResetGameConfirmDialogEvent(engine::Ref<engine::Object> value) {
    // An empty reference leaves the dialog open. An object with some other name changes no data
    // but still closes it.
    if (!value) return;
    if (value->name() == "YesButton") {
        if (DataManager* store = DataManager::instance.get()) store->ResetGameData();
    } else if (value->name() == "NoButton") {
        engine::log_info("Reset Game Confirm Dialog : No button clicked");
    }
    if (ConfirmDialog* d = confirm_dialog(world(), "ResetGameConfirmDialog", "ResetGameConfirmDialogEvent"))
        d->Hide();
}

void UIEvents::ShowExitConfirmDialog() {
    ad_service::ShowAdvertisment(world(), static_cast<int>(AdEvent::ON_SHOW_EXIT_DIALOG));
    if (ConfirmDialog* d = confirm_dialog(world(), "ExitConfirmDialog", "ShowExitConfirmDialog")) d->Show();
}

void UIEvents::ExitConfirmDialogEvent(engine::Ref<engine::Object> value) {
    if (!value) return;
    if (value->name() == "YesButton") {
        engine::log_info("Exit Confirm Dialog : Yes button clicked");
        // Quitting takes a second, so the dialog is still hidden below while the routine waits.
        start_routine("MyExit", MyExit());
    } else if (value->name() == "NoButton") {
        engine::log_info("Exit Confirm Dialog : No button clicked");
    }
    if (ConfirmDialog* d = confirm_dialog(world(), "ExitConfirmDialog", "ExitConfirmDialogEvent")) d->Hide();
}

// ---------------------------------------------------------------------------------------------
// How to play

namespace {

// Must match the highest numbered page panel in the scene, since the next button stops at this
// number.
constexpr int kHowToPlayPages = 10;

void show_page(engine::World& world, int page, bool shown, const char* function) {
    // Page 3 becomes "PanelPage3"; the panel names in the scene must follow this pattern without
    // leading zeros.
    const std::string name = "PanelPage" + std::to_string(page);
    show_panel(world, name.c_str(), shown, function);
    if (shown) engine::log_info("How to play: page " + std::to_string(page));
}

}  // namespace

void UIEvents::HowToPlayNextPageButton() {
    // A reference, so the assignment below changes the shared index itself. The old page must be
    // hidden before that, while the index still names it.
    int& page = GlobalData::gCurrentHTP_Pageidx;
    if (page >= kHowToPlayPages) return;
    show_page(world(), page, false, "HowToPlayNextPageButton");
    // The check above already keeps the result at 10 or less; the lower bound repairs a stray
    // index, so -3 leads to page 1 rather than -2.
    page = std::max(page + 1, 1);
    show_page(world(), page, true, "HowToPlayNextPageButton");
}

void UIEvents::HowToPlayPrevPageButton() {
    int& page = GlobalData::gCurrentHTP_Pageidx;
    if (page <= 1) return;
    show_page(world(), page, false, "HowToPlayPrevPageButton");
    // The mirror case: a stray index of 15 leads to page 10, not 14.
    page = std::min(page - 1, kHowToPlayPages);
    show_page(world(), page, true, "HowToPlayPrevPageButton");
}

void UIEvents::HowToPlayHomeButton() {
    show_page(world(), GlobalData::gCurrentHTP_Pageidx, false, "HowToPlayHomeButton");
    GlobalData::gCurrentHTP_Pageidx = 1;
    LoadMainScene();
}

// ---------------------------------------------------------------------------------------------
// Volumes

namespace {

// One line a change, so a run's log shows what the player heard.
void log_volume(const char* what, float value) {
    char line[48];
    // The size limit cuts an overlong line short instead of writing past the buffer. A normal line
    // such as "Effects volume: 0.50" needs 20 characters.
    std::snprintf(line, sizeof line, "%s volume: %.2f", what, value);
    engine::log_info(line);
}

}  // namespace

// The music may play from the shared AudioSources holder or from the scene's "Music" object, so
// both get the value where they exist. The rate is stored either way, and GameScenePauseButton
// puts it back on its slider.
void UIEvents::ChangeMusicLevel(engine::Ref<engine::Object> slider) {
    const engine::Slider* s = slider ? slider->get_component<engine::Slider>() : nullptr;
    if (!s) return;
    const float value = s->value();
    if (AudioSources* holder = AudioSources::instance.get())
        if (engine::AudioSource* music = holder->MusicAudioSource().get()) music->volume = value;
    GlobalData::gMusicVolumeRate = value;
    if (engine::Object* music = world().find("Music"))
        if (auto* source = music->get_component<engine::AudioSource>()) source->volume = value;
    log_volume("Music", value);
}

// Effects have just the shared holder's source to set here. The rate is stored even when there is
// no holder.
void UIEvents::ChangeSFXLevel(engine::Ref<engine::Object> slider) {
    const engine::Slider* s = slider ? slider->get_component<engine::Slider>() : nullptr;
    if (!s) return;
    if (AudioSources* holder = AudioSources::instance.get())
        if (engine::AudioSource* effects = holder->SFXAudioSource().get()) effects->volume = s->value();
    GlobalData::gEffectVolumeRate = s->value();
    log_volume("Effects", s->value());
}
