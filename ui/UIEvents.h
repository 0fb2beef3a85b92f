// The handler object of a scene: the operations its buttons and panels are bound to, reached
// from other subsystems through `instance`. These are the in-level ones: the star handlers of a
// won level, the heads-up next/back/refresh buttons, the win dialog's next button, and the
// pause, out-of-arrows and arrow-reward panels.
#pragma once

#include <string>

#include "engine/core/core.h"

class UIEvents final : public engine::Behaviour {
public:
    /// The current scene's handler; a newly loaded scene's takes over once the old one has gone.
    static inline engine::Ref<UIEvents> instance;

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

private:
    void on_create() override;
};
