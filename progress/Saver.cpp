/*
 * Records a finished level in the settings store, unlocks what follows and returns to the list
 * screen. The level and world come from gm_GameManager at creation.
 */
#include "progress/Saver.h"

#include "engine/settings/settings.h"
#include "progress/gm_GameManager.h"

void Saver::on_create() {
    if (!gm_GameManager::Instance) return;
    curLevel = gm_GameManager::Instance->loadedLevel;
    curWorld = gm_GameManager::Instance->loadedWorld;
}

void Saver::SetScore(int scoreAmount) {
    score = scoreAmount;
    SaveMyGame();
}

void Saver::SaveMyGame() {
    NextWorld = curWorld + 1;
    NextLevel = curLevel + 1;
    const gm_GameManager* gm = gm_GameManager::Instance.get();
    // Without a manager the count is 0, so the range check fails and gm is not dereferenced.
    const int worlds = gm ? static_cast<int>(gm->worldsAndLevels.size()) : 0;
    if (curWorld < 1 || curWorld > worlds) {
        // Reached without a level button (or with a stale choice): nothing to record against.
        engine::log_warning("Saver.SaveMyGame: world " + std::to_string(curWorld) +
                            " was not chosen on the list screen; the score is not saved");
    } else {
        engine::SettingsStore& store = engine::shared_settings();
        const int levels = gm->worldsAndLevels[static_cast<std::size_t>(curWorld - 1)];
        // With level counts {3, 2}, finishing world 1 level 2 opens "Level1_3", level 3 opens
        // "Level2_1", and world 2 level 2 opens nothing.
        if (curLevel == levels && curWorld < worlds)
            store.set_int("Level" + std::to_string(NextWorld) + "_1", 1);
        else if (curLevel < levels)
            store.set_int("Level" + std::to_string(curWorld) + "_" + std::to_string(NextLevel), 1);
        const std::string scoreKey =
            "Level" + std::to_string(curWorld) + "_" + std::to_string(curLevel) + "_score";
        // A missing score reads as 0, so a score of 0 writes no key.
        if (store.get_int(scoreKey, 0) < score) store.set_int(scoreKey, score);
        store.flush();
    }
    // Next frame: the control that called this belongs to the scene being left.
    world().load_scene_async(LevelManagerName);
}

void Saver::BackToLevelSelect() {
    world().load_scene_async(LevelManagerName);
}
