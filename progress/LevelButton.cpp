/*
 * Hands the clicked button's world and level to gm_GameManager, whose `loadedWorld`
 * LevelManager::FillList reads to choose the world shown.
 */
#include "progress/LevelButton.h"

#include "progress/gm_GameManager.h"

void LevelButton::PushData() {
    if (!gm_GameManager::Instance) {
        engine::log_warning("LevelButton.PushData: no gm_GameManager; the choice of level " +
                            std::to_string(myLevel) + " is not kept");
        return;
    }
    gm_GameManager::Instance->loadedWorld = myWorld;
    gm_GameManager::Instance->loadedLevel = myLevel;
}
