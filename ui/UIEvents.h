// The handler object of a scene: the operations its buttons and panels are bound to, reached
// from other subsystems through `instance`. These are the in-level ones: the star handlers of a
// won level, the heads-up next/back/refresh buttons, the win dialog's next button, and the
// pause, out-of-arrows and arrow-reward panels.
#pragma once

#include <string>

#include "engine/core/core.h"

class Mission;
class Pointer;
class TableLevel;

class UIEvents final : public engine::Behaviour {
public:
    /// The current scene's handler; a newly loaded scene's takes over once the old one has gone.
    static inline engine::Ref<UIEvents> instance;
    /// The music's share of its volume while the level is paused.
    static constexpr float kPausedMusicVolume = 0.3f;

    // Completion (the level's completion check and the bypass reward).
    void GameOneStarWin();
    void GameTwoStarsWin();
    void GameThreeStarsWin();

    // Heads-up buttons.
    void GameNextButtonEvent();
    void GameBackButtonEvent();
    void GameRefreshButtonEvent();

    /// Next level, or the level table after the table's last level.
    void WinDialogNextButtonEvent();
    void LoadLevelsScene();

    // Pause panel.
    void GameScenePauseButton();
    void PausePanelContinueButton();
    void PausePanelBypassButton();

    // Out of arrows and the arrow reward.
    void GameSceneOutOfArrows();
    void OutOfArrowPanelGetArrowButton();
    /// Closes the out-of-arrows panel without a video (the arrows it gave stay) and continues
    /// the clock; without it the panel could not be left when no video is available.
    void OutOfArrowPanelCloseButton();
    void ShowGetRewardPanel();
    void GetArrowOK();

    /// Hides the pause, out-of-arrows and arrow-reward panels (a won level closes them).
    void CloseInLevelPanels();

    /// The scene change: loads `sceneName` (nothing for an empty name) and waits one frame.
    engine::Routine LoadSceneAsync(std::string sceneName);

    // Scene flow of the menus.
    /// An open mission becomes the selected one and its level table opens; a locked one is
    /// selected too and opens "AdToUnLockPanel".
    void MissionButtonEvent(Mission* mission);
    /// Unlock by video: closes the panel and asks for the rewarded video.
    void AdToUnLockPanel_Yes();
    /// Declines the unlock offer: closes the panel, the mission stays locked.
    void AdToUnLockPanel_No();
    /// An open level becomes the selected one and starts; a locked one is refused.
    void LevelButtonEvent(TableLevel* tableLevel);
    /// A page pointer shows its page.
    void PointerButtonEvent(Pointer* pointer);
    /// The click sound, when the scene has an active "ButtonPressedEffect".
    void ButtonPressed();
    void LoadMainScene();
    void LoadMissionsScene();
    void LoadOptionsScene();
    void LoadHowToPlayScene();
    /// The in-level scene, for every mission.
    void LoadGameScene();
    /// The exit routine: quits the game 1 second after it starts.
    engine::Routine MyExit();
    /// Starts the exit routine (the main menu's exit button and back key).
    void ExitButtonEvent();
    // How-to-play pages "PanelPage1".."PanelPage10", the page index in GlobalData.
    /// The next page; nothing on the last.
    void HowToPlayNextPageButton();
    /// The previous page; nothing on the first.
    void HowToPlayPrevPageButton();
    /// Back to page 1 and the main menu.
    void HowToPlayHomeButton();
    // Volumes: the value-change actions of the music and effects sliders.
    void ChangeMusicLevel(engine::Ref<engine::Object> slider);
    void ChangeSFXLevel(engine::Ref<engine::Object> slider);

    // Confirmations.
    void ShowResetGameConfirmDialog();
    /// "YesButton" resets all progress, "NoButton" only logs; either way the dialog closes.
    void ResetGameConfirmDialogEvent(engine::Ref<engine::Object> value);
    void ShowExitConfirmDialog();
    /// "YesButton" quits a second later, "NoButton" only logs; either way the dialog closes.
    void ExitConfirmDialogEvent(engine::Ref<engine::Object> value);

    /// The back key in a level: opens the pause panel, or closes it when open; nothing while
    /// another panel or the win dialog is open. Never leaves the level.
    void GameSceneBackKey();

private:
    friend void register_game_ui_types();
    void on_create() override;
    // Message forms of the entry handlers: scene bindings and hooks pass the entry's object.
    void MissionButtonMessage(engine::Ref<engine::Object> mission);
    void LevelButtonMessage(engine::Ref<engine::Object> level);
    void PointerButtonMessage(engine::Ref<engine::Object> pointer);
};
