// The level controller of the in-level scene: builds the chosen level from the level table
// (heads-up texts, content object, clock, the mission's tunables, lights and archer position,
// counters, one walking zombie per slot), holds the level's counters while it is played,
// decides completion and stars, records the result and moves to the next or previous level.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/ui/ui.h"
#include "level/StarRule.h"
#include "progress/LevelData.h"
#include "progress/MissionData.h"
#include "progress/StarsNumber.h"
#include "selection/Level.h"

class GameManager final : public engine::Behaviour {
public:
    static constexpr int kZombieSlots = 20;
    static constexpr float kLockedToastSeconds = 1.5f;

    engine::Ref<engine::Object> levelContentParent;
    engine::Ref<engine::Object> currentLevelContent;
    engine::Ref<engine::Text> levelTitleText;            ///< "Level " + number; "LevelTitle" when unset
    engine::Ref<engine::Text> myLevelText;               ///< "myTextLevel": "Mission M / Level L"
    engine::Ref<engine::Text> myZombieCount;             ///< "myZombieCount"; the game never writes it
    engine::Ref<engine::Text> myZombieKilled;            ///< "myZombieKilled": "Target Left : k/n"
    engine::Ref<engine::Text> myArrowLeft;               ///< "myArrow": "Arrow Left : a/n"
    engine::Ref<engine::Text> missionText;               ///< the mission title; "MissionTitle" when unset
    engine::ClipRef levelLockedSFX;                      ///< played when a requested level is locked
    engine::Ref<engine::Image> nextButtonImage;          ///< "NextButton" when unset
    engine::Ref<engine::Image> backButtonImage;          ///< "BackButton" when unset
    std::vector<engine::Ref<engine::Image>> levelStars;  ///< elements 0 to 2 are used
    engine::SpriteRef starOff;
    engine::SpriteRef starOn;
    bool isRunning = false;  ///< from the end of a build until the level is won
    std::shared_ptr<MissionData> currentMissionData;
    std::shared_ptr<LevelData> currentLevelData;
    std::optional<Level> currentLevel;  ///< the selected level's entry of its mission's list
    static inline engine::Ref<GameManager> instance;
    engine::TemplateRef Zombie01;  ///< ground spawn points
    engine::TemplateRef Zombie02;  ///< not used
    engine::TemplateRef Zombie03;  ///< raised spawn points (height 3.0 or more)
    engine::TemplateRef Zombie04;  ///< not used
    /// The zombies of the current level, by slot; overwritten slot by slot at each build.
    static inline std::array<engine::Ref<engine::Object>, kZombieSlots> ZombieToShoot;
    std::int32_t CurrentLevel = 0;
    std::int32_t CurrentMission = 0;
    std::int32_t ZombieToKill = 0;
    std::int32_t ZombieKilled = 0;
    std::int32_t ArrowTotalCount = 0;
    std::int32_t ArrowLeft = 0;
    bool isAiming = false;  ///< set and cleared by the archer
    std::int32_t ShotOnHeadAndNeck = 0;
    std::int32_t ShotOnBodyAndLegs = 0;
    std::int32_t ShotOnArmsAndFeet = 0;

    /// Places the archer and creates the zombies of mission `stage`, level `Level` (1..50).
    /// A mission outside 1..4 resets the zone counters only.
    void MyCreateLevel(int stage, int Level);
    /// Waypoint-set name of a three-digit set code; empty for any other code.
    std::string GetWayName(int iCode);

    /// False while zombies remain (nothing else happens); otherwise scores the zones, adds the
    /// clock to the play-time total and completes the level with one to three stars.
    bool CheckLevelComplete();
    /// Records the win (stars, next level and mission unlocked, saved) and opens the win dialog.
    void LevelCompleted(StarsNumber levelStarsNumber);
    /// Builds the next level when it is unlocked; otherwise plays the locked sound.
    void NextLevel();
    /// Builds the previous level; on the first level plays the locked sound.
    void PreviousLevel();
    /// Destroys every zombie of the level (the bypass reward).
    void ClearAllZombie();
    /// The heads-up refresh button: builds the selected level again from its start.
    void ResetGame();

    /// The zone counters and ZombieToKill, as the star rule reads them.
    ZoneKills Kills() const;
    /// Level score of the zone counters: 8 x head and neck + 5 x body and legs + 2 x arms and feet.
    int LevelScore() const;
    /// Rewrites the arrow text from ArrowLeft and ArrowTotalCount.
    void ShowArrowLeft();
    /// The out-of-arrows bonus and the arrow reward alike: half the level's arrows (rounded
    /// down) join ArrowLeft, and the arrow text shows it.
    void AddHalfTheArrows();
    /// Rewrites the kill text from ZombieKilled and ZombieToKill.
    void ShowZombieKilled();

private:
    friend struct GameManagerProbe;  // lets checks rebuild the selected level in place
    void on_create() override;
    void on_start() override;
    void on_disable() override;
    void CreateNewLevel();
    void SetLevelStars();
    void SettingUpNextBackAlpha();
    /// Selects level entry `index` (0-based) of the level table and builds it in place (or loads
    /// its own scene). False when the entry is missing.
    bool GoToLevelEntry(int index, const char* function);
    void PlayLockedSound();
    /// Shows "LockedToast" for `kLockedToastSeconds`; a new refusal shows it afresh.
    void ShowLockedToast();
    engine::Routine HideLockedToast();
    engine::Ref<engine::Object> lockedToast;  ///< "LockedToast", found at start
    void PlaceArcher(const char* positionName);
    void SetLightIntensity(const char* lightName, float intensity);
};
