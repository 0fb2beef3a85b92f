// The level scene's side of the save-slot scheme: records the level's best score, opens the
// next level (or the next world's first) and returns to the list screen.
#pragma once

#include <string>

#include "engine/core/core.h"

class Saver final : public engine::Behaviour {
public:
    int score = 0;
    std::string LevelManagerName = "LevelManager";  ///< scene of the list screen
    int curLevel = 0;
    int curWorld = 0;
    int NextWorld = 0;
    int NextLevel = 0;

    /// score = scoreAmount, then SaveMyGame().
    void SetScore(int scoreAmount);
    void SaveMyGame();
    void BackToLevelSelect();

private:
    /// Takes the chosen world and level from gm_GameManager.
    void on_create() override;
};
