#include "ui/register.h"

#include "engine/content/content.h"
#include "level/LevelEvents.h"
#include "selection/Mission.h"
#include "ui/LoadMusic.h"
#include "ui/UIEvents.h"
#include "ui/WinDialog.h"

void register_game_ui_types() {
    using engine::TypeBuilder;
    TypeBuilder<UIEvents>("UIEvents")
        .message("GameOneStarWin", &UIEvents::GameOneStarWin)
        .message("GameTwoStarsWin", &UIEvents::GameTwoStarsWin)
        .message("GameThreeStarsWin", &UIEvents::GameThreeStarsWin)
        .message("GameNextButtonEvent", &UIEvents::GameNextButtonEvent)
        .message("GameBackButtonEvent", &UIEvents::GameBackButtonEvent)
        .message("GameRefreshButtonEvent", &UIEvents::GameRefreshButtonEvent)
        .message("WinDialogNextButtonEvent", &UIEvents::WinDialogNextButtonEvent)
        .message("LoadLevelsScene", &UIEvents::LoadLevelsScene)
        .message("GameScenePauseButton", &UIEvents::GameScenePauseButton)
        .message("PausePanelContinueButton", &UIEvents::PausePanelContinueButton)
        .message("PausePanelBypassButton", &UIEvents::PausePanelBypassButton)
        .message("GameSceneOutOfArrows", &UIEvents::GameSceneOutOfArrows)
        .message("OutOfArrowPanelGetArrowButton", &UIEvents::OutOfArrowPanelGetArrowButton)
        .message("OutOfArrowPanelCloseButton", &UIEvents::OutOfArrowPanelCloseButton)
        .message("ShowGetRewardPanel", &UIEvents::ShowGetRewardPanel)
        .message("GetArrowOK", &UIEvents::GetArrowOK);
    TypeBuilder<WinDialog>("WinDialog")
        .field("starsNumber", &WinDialog::starsNumber)
        .field("starSoundEffect", &WinDialog::starSoundEffect)
        .field("winDialogAnimator", &WinDialog::winDialogAnimator)
        .field("winDialogSpriteImage", &WinDialog::winDialogSpriteImage)
        .field("firstStarFading", &WinDialog::firstStarFading)
        .field("secondStarFading", &WinDialog::secondStarFading)
        .field("thirdStarFading", &WinDialog::thirdStarFading)
        .message("Hide", &WinDialog::Hide)
        .message("FadeStars", &WinDialog::StartFadeStars);
    TypeBuilder<LoadMusic>("LoadMusic")
        .field("GameMusic", &LoadMusic::GameMusic)
        .field("MenuMusic", &LoadMusic::MenuMusic);

    // The level and the archer below reach the panels through these.
    LevelEvents::levelCompleted = [](StarsNumber stars) {
        if (UIEvents* events = UIEvents::instance.get()) events->CloseInLevelPanels();
        if (WinDialog* dialog = WinDialog::instance.get()) dialog->Show(stars);
    };
    Mission::buttonPressed = [](engine::Object& mission) {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->call_message("MissionButtonEvent", engine::Ref<engine::Object>(&mission));
        return events != nullptr;
    };
    LevelEvents::outOfArrows = [] {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->GameSceneOutOfArrows();
        return events != nullptr;
    };
}
