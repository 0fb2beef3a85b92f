// Notes on the level controller:
// - The build's "guarded block" keeps what it did before the first missing piece, logs
//   "Make sure you have selected a level" and goes on; the zombies are still created when a
//   mission and a level are selected.
// - The waypoint set's name is stored before each zombie is created, because the walker reads
//   it while it is being created; the speed is set after, before the walker's first step.
// - Moving to another level removes the zombies still walking in the level being left, so they
//   cannot be killed for the new level's count.
#include "level/GameManager.h"

#include <stdexcept>

#include "ads/AdService.h"
#include "engine/navigation/navigation.h"
#include "engine/render/render.h"
#include "game_data/GlobalData.h"
#include "level/LevelEvents.h"
#include "level/Timer.h"
#include "progress/CommonUtil.h"
#include "progress/DataManager.h"
#include "selection/LevelsManager.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/TableLevel.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"
#include "zombies/npcIndividual.h"

namespace {

// A missing piece inside a guarded block.
struct Missing : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Turns an empty reference into a Missing exception, so a guarded block stops at its first absent
// piece and keeps what it did before. The text reaches the log from on_start; the catches in
// CreateNewLevel and LevelCompleted log their own fixed message instead.
template <class T>
T& need(const engine::Ref<T>& ref, const char* what) {
    T* p = ref.get();
    if (!p) throw Missing(what);
    return *p;
}

// The counterpart of need for progress records, which are held by shared_ptr instead of an engine
// reference.
template <class T>
T& need_record(const std::shared_ptr<T>& record) {
    if (!record) throw Missing("no progress record");
    return *record;
}

// Gives null both when no object has that name and when the object lacks the component, so callers
// test one result for either case.
template <class T>
T* component_on(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o ? o->get_component<T>() : nullptr;
}

// Fades the image and switches its button together, so a dimmed arrow also stops taking presses.
// An image without a button is just faded.
void set_alpha(engine::Image* image, float alpha, bool interactable) {
    if (!image) return;
    image->colour.a = alpha;
    if (auto* button = image->object().get_component<engine::Button>()) button->interactable = interactable;
}

}  // namespace

// The first manager created keeps the instance slot; a later one does not replace it.
void GameManager::on_create() {
    if (!instance) instance = this;
}

void GameManager::on_start() {
    // These four keep a reference that is already set and look up the object by name as a
    // fallback. The labels below are looked up by name in either case.
    if (!nextButtonImage) nextButtonImage = component_on<engine::Image>(world(), "NextButton");
    if (!backButtonImage) backButtonImage = component_on<engine::Image>(world(), "BackButton");
    if (!levelTitleText) levelTitleText = component_on<engine::Text>(world(), "LevelTitle");
    if (!missionText) missionText = component_on<engine::Text>(world(), "MissionTitle");
    myLevelText = component_on<engine::Text>(world(), "myTextLevel");
    myZombieCount = component_on<engine::Text>(world(), "myZombieCount");
    myZombieKilled = component_on<engine::Text>(world(), "myZombieKilled");
    myArrowLeft = component_on<engine::Text>(world(), "myArrow");
    lockedToast = world().find("LockedToast");

    // The title and the selected numbers are handled in separate blocks, so a missing progress
    // store or title label does not stop the mission and level from being published to GlobalData.
    try {
        Mission& mission = need(Mission::selectedMission, "GameManager.Start: no mission has been selected");
        DataManager& store = need(DataManager::instance, "GameManager.Start: there is no progress store");
        currentMissionData = DataManager::FindMissionDataById(mission.ID, store.filterdMissionsData);
        need(missionText, "GameManager.Start: no mission title label").text = mission.missionTitle;
    } catch (const Missing& e) {
        engine::log_warning(e.what());
    }
    try {
        TableLevel& level = need(TableLevel::selectedLevel, "GameManager.Start: no level has been selected");
        Mission& mission = need(Mission::selectedMission, "GameManager.Start: no mission has been selected");
        GlobalData::g_CurrentLevel = level.ID;
        GlobalData::g_CurrentMission = mission.ID;
        CurrentLevel = GlobalData::g_CurrentLevel;
        CurrentMission = GlobalData::g_CurrentMission;
        engine::log_info("CurrentMission=" + std::to_string(CurrentMission) + "  CurrentLevel" +
                         std::to_string(CurrentLevel));
    } catch (const Missing& e) {
        engine::log_warning(e.what());
    }
    // Runs whatever the two blocks above achieved, since CreateNewLevel checks the selection for
    // itself.
    CreateNewLevel();
}

void GameManager::on_disable() {
    if (Timer::instance) Timer::instance->Stop();
}

// Builds the selected level in two stages. The guarded block refreshes the stars, buttons, titles,
// records, content object and clock; MyCreateLevel then sets up the archer, counters and zombies.
// Both stages read the static selections, so these must be set before the call.
void GameManager::CreateNewLevel() {
    try {
        SetLevelStars();
        SettingUpNextBackAlpha();
        TableLevel& level = need(TableLevel::selectedLevel, "no level selected");
        Mission& mission = need(Mission::selectedMission, "no mission selected");
        need(levelTitleText, "no level title").text = "Level " + std::to_string(level.ID);

        LevelsManager& manager = need(mission.levelsManagerComponent, "no level list");
        // Level IDs count from 1 and the list from 0, so level 1 is entry 0. The check keeps an ID
        // beyond the list from indexing past its end.
        if (level.ID < 1 || level.ID > static_cast<int>(manager.levels.size()))
            throw Missing("no such level entry");
        currentLevel = manager.levels[level.ID - 1];
        if (!currentMissionData) throw Missing("no mission record");
        currentLevelData = currentMissionData->FindLevelDataById(level.ID);

        need(myLevelText, "no level text").text =
            "Mission " + std::to_string(mission.ID) + " / Level " + std::to_string(level.ID);
        engine::log_info("levelTitleText.text===" + levelTitleText->text);

        if (engine::Object* old = currentLevelContent.get()) world().destroy(*old);
        // Cleared separately because the new level may have no content template, and the reference
        // would then still name the object just destroyed.
        currentLevelContent.reset();
        if (currentLevel->levelContent) {
            engine::Object* content =
                world().instantiate(currentLevel->levelContent.name, levelContentParent.get());
            if (content) {
                content->set_name("Level" + std::to_string(level.ID) + " Content");
                content->set_local_scale(glm::vec3(1.0f));
                content->set_position(glm::vec3(0.0f));
                if (auto* rect = content->get_component<engine::UiRect>())
                    rect->set_anchored_position_3d(glm::vec3(0.0f));
                currentLevelContent = content;
            }
        }

        Timer& timer = need(Timer::instance, "no level clock");
        // The previous count may still be running when the player restarts or changes level, so it
        // is stopped before a new one begins.
        timer.Stop();
        timer.BeginCount();
        isRunning = true;
    } catch (const Missing&) {
        engine::log_warning("Make sure you have selected a level");
    }
    // Sits outside the guarded block, so a missing label or clock does not cost the level its
    // zombies. The levelStarted event comes after MyCreateLevel, so that on a normal build
    // listeners find the new counters and zombies in place.
    if (!Mission::selectedMission || !TableLevel::selectedLevel) return;
    MyCreateLevel(Mission::selectedMission->ID, TableLevel::selectedLevel->ID);
    if (LevelEvents::levelStarted) LevelEvents::levelStarted(world());
}

std::string GameManager::GetWayName(int iCode) {
    return GlobalData::GetWayName(iCode);
}

// Moves the archer to the named marker in x and z and keeps its own height. From (2, 1, 5) to a
// marker at (10, 0, 3) the move is (8, 0, -2), ending at (10, 1, 3). If either object is missing,
// the archer stays where it is and an error is logged.
void GameManager::PlaceArcher(const char* positionName) {
    engine::Object* archer = world().find("sd_Archer");
    engine::Object* position = world().find(positionName);
    if (!archer || !position) {
        engine::log_error(
            std::string("MyCreateLevel: cannot place the archer: no ") +
            (archer ? "position object \"" + std::string(positionName) + "\"" : "\"sd_Archer\""));
        return;
    }
    auto* agent = archer->get_component<engine::NavAgent>();
    // The navigation agent is off during the jump, so the archer is moved as a plain object, and
    // is switched on again from the new place.
    if (agent) agent->set_enabled(false);
    const glm::vec3 from = archer->position();
    const glm::vec3 to = position->position();
    archer->translate(glm::vec3(to.x - from.x, 0.0f, to.z - from.z), engine::Space::world);
    if (agent) agent->set_enabled(true);
}

// A missing light is logged and skipped, so the rest of the level is still built.
void GameManager::SetLightIntensity(const char* lightName, float intensity) {
    engine::Object* light = world().find(lightName);
    if (!light) {
        engine::log_error(std::string("MyCreateLevel: no light \"") + lightName + "\"");
        return;
    }
    if (auto* l = light->get_component<engine::Light>())
        l->intensity = intensity;
    else
        engine::log_error(std::string("MyCreateLevel: \"") + lightName + "\" has no light");
}

// Applies the mission's tunables and lights, places the archer, then fills the counters and
// creates the zombies from the level table. It does not remove zombies of an earlier level;
// GoToLevelEntry does that before it gets here.
void GameManager::MyCreateLevel(int stage, int Level) {
    GlobalData::g_CurrentLevel = Level;
    GlobalData::g_CurrentMission = stage;
    ShotOnHeadAndNeck = ShotOnBodyAndLegs = ShotOnArmsAndFeet = 0;
    // Keeps stage - 1 inside kSetups, which has one row for missions 1 to 4. The selection and the
    // zeroed hit counters above are stored even when the stage is refused.
    if (stage < 1 || stage > 4) return;

    struct MissionSetup {
        float power, trajectory, powerFactor, light1, light2;
    };
    static constexpr MissionSetup kSetups[] = {
        {840.0f, 26.0f, 2.0f, 1.0f, 1.2f},
        {420.0f, 13.0f, 1.0f, 1.0f, 1.2f},
        {420.0f, 13.0f, 1.0f, 0.5f, 0.0f},
        {420.0f, 13.0f, 1.0f, 1.0f, 1.2f},
    };
    const MissionSetup& setup = kSetups[stage - 1];
    GlobalData::myArcherPower = setup.power;
    GlobalData::myTrajectoryFactor = setup.trajectory;
    GlobalData::myPowerFactor = setup.powerFactor;
    SetLightIntensity("DirectionLight01", setup.light1);
    SetLightIntensity("DirectionLight02", setup.light2);

    std::string position;
    switch (stage) {
        case 1:
            position = "Archery_init_Position01";
            break;
        case 2:
            position = "Archery_init_Position02";
            break;
        case 3:
            position = "Archery_init_Position03";
            break;
        default:
            // In mission 4 the archer moves on every four levels: levels 1 to 3 use position 1,
            // level 4 gives 4 / 4 + 1 = 2, and level 47 gives 12. Levels from 48 on stay at 12,
            // where the formula would go on to 13.
            position = "ArcheryPosition" + std::to_string(Level < 48 ? Level / 4 + 1 : 12);
            break;
    }
    PlaceArcher(position.c_str());

    const int row = GlobalData::GetLevelRow(stage, Level);
    // A level outside the table stops here, before the arrow and zombie counts change, but with
    // the tunables, lights and archer already set.
    if (row < 0) {
        engine::log_error("MyCreateLevel: level " + std::to_string(Level) + " of mission " +
                          std::to_string(stage) + " is outside the level table");
        return;
    }
    // Both arrow counts start equal. ArrowLeft changes afterwards, while the total stays as the
    // base for the label and for AddHalfTheArrows.
    ArrowTotalCount = ArrowLeft = GlobalData::ArrowCount[row];
    ZombieToKill = GlobalData::ZombieCount[row];
    ZombieKilled = 0;
    ShowZombieKilled();
    ShowArrowLeft();

    // The second bound keeps the loop within the ZombieToShoot slots, whatever count the table
    // holds.
    for (int i = 0; i < ZombieToKill && i < kZombieSlots; ++i) {
        // Code 22705, for example, splits into set 227, Waypoints_H7, and point 5, which is child
        // 4 of that set.
        const GlobalData::ZombiePlacement placement = GlobalData::GetZombiePlacement(row, i);
        const std::string& wayName = placement.wayName;
        engine::log_info("Zombie_ID[i]" + std::to_string(placement.code));
        engine::log_info("theWayName = " + wayName);

        engine::Object* set = wayName.empty() ? nullptr : world().find(wayName);
        GlobalData::g_ZombieWaypointsName = wayName;
        const int child = placement.spawnChild;
        engine::Object* spawn = set ? set->child(child) : nullptr;
        if (!spawn) {
            engine::log_error("MyCreateLevel: zombie " + std::to_string(i) + " has no spawn point (set \"" +
                              wayName + "\", child " + std::to_string(child) + ")");
            // Emptied so that the slot does not go on naming a zombie from the level before.
            ZombieToShoot[i].reset();
            continue;
        }
        // A spawn point at height 3 or more gets the Zombie03 template and a lower one Zombie01.
        // From mission 3 on the same test also picks the speed: 1 when raised, 1.5 on the ground.
        const bool raised = spawn->position().y >= 3.0f;
        const engine::TemplateRef& kind = raised ? Zombie03 : Zombie01;
        engine::Object* zombie = kind ? world().instantiate(kind.name, spawn) : nullptr;
        if (!zombie) {
            engine::log_error("MyCreateLevel: no zombie template for zombie " + std::to_string(i));
            ZombieToShoot[i].reset();
            continue;
        }
        ZombieToShoot[i] = zombie;
        // The zombie is created under the spawn point to start in its place, then detached with
        // its world position kept, so it no longer hangs below the waypoint set.
        zombie->set_parent(nullptr, /*keep_world=*/true);
        if (auto* walker = zombie->get_component<npcIndividual>()) {
            if (stage == 1)
                walker->usualSpeed = engine::random_range(0.5f, 1.0f);
            else if (stage == 2)
                walker->usualSpeed = 1.0f;
            else
                walker->usualSpeed = raised ? 1.0f : 1.5f;
        }
    }
}

// Bundles the hit counters with the number of zombies the level asks for, so the scoring rule
// stays in ZoneKills and LevelScore merely calls it.
ZoneKills GameManager::Kills() const {
    return ZoneKills{ShotOnHeadAndNeck, ShotOnBodyAndLegs, ShotOnArmsAndFeet, ZombieToKill};
}

int GameManager::LevelScore() const {
    return Kills().Score();
}

void GameManager::ShowArrowLeft() {
    if (myArrowLeft)
        myArrowLeft->text =
            "Arrow Left : " + std::to_string(ArrowLeft) + "/" + std::to_string(ArrowTotalCount);
}

// Half is taken from the level's starting count and rounded down: with 15 arrows it adds 7,
// however many are left. The total is not raised, so the label can show more arrows left than the
// total.
void GameManager::AddHalfTheArrows() {
    ArrowLeft += ArrowTotalCount / 2;
    ShowArrowLeft();
}

void GameManager::ShowZombieKilled() {
    if (myZombieKilled)
        myZombieKilled->text =
            "Target Left : " + std::to_string(ZombieKilled) + "/" + std::to_string(ZombieToKill);
}

// Returns false until the kills reach the level's count, then finishes the level and returns true.
// Call it once per finished level, because a further call adds the clock's time again and repeats
// the completion.
bool GameManager::CheckLevelComplete() {
    if (ZombieKilled < ZombieToKill) return false;
    const int score = instance ? instance->LevelScore() : LevelScore();
    engine::log_info("$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$");
    engine::log_info("ZombieToKill=" + std::to_string(ZombieToKill) +
                     "\ntmpTotalScore=" + std::to_string(score));
    // The time is added before LevelCompleted, which compares the sum with its advert threshold.
    // With 70 seconds carried over and 55 in this level, the sum of 125 is enough.
    if (Timer::instance) GlobalData::gTimeElapse += static_cast<float>(Timer::instance->timeInSeconds);

    LevelCompleted(StarsForScore(score, ZombieToKill));
    return true;
}

// Stops the clock, requests an advert if one is due, records the stars, unlocks what follows and
// saves, then shows the result. The parts outside the guarded block run even when there is no
// progress record to update.
void GameManager::LevelCompleted(StarsNumber levelStarsNumber) {
    if (Timer::instance) Timer::instance->Stop();
    isRunning = false;

    if (GlobalData::gTimeElapse >= 120.0f) {
        ad_service::CallAdMob(world(), "ShowInterstitialAd");
        // The sum restarts from zero and the surplus is dropped, so 125 seconds leaves nothing
        // towards the next advert.
        GlobalData::gTimeElapse = 0.0f;
    }

    try {
        // The records, store and list are checked before the first change, so a missing one leaves
        // the progress as it was.
        MissionData& missionData = need_record(currentMissionData);
        LevelData& levelData = need_record(currentLevelData);
        DataManager& store = need(DataManager::instance, "no progress store");
        const MissionDataListPtr& missions = store.filterdMissionsData;
        if (!missions) throw Missing("no working list");

        // Finishing the last level of a mission opens the next mission if the list has one. With
        // 50 levels and 4 missions, level 50 of mission 3 opens mission 4, while in mission 4 the
        // test 4 >= 5 fails.
        if (levelData.ID == static_cast<int>(missionData.levelsData.size()) &&
            static_cast<int>(missions->size()) >= missionData.ID + 1)
            if (auto next = DataManager::FindMissionDataById(missionData.ID + 1, missions))
                next->isLocked = false;

        // The new result replaces the old one, also when it is lower.
        levelData.starsNumber = levelStarsNumber;
        // The table entry is updated along with the record because SetLevelStars reads the stars
        // from the entry when the level is built again.
        if (TableLevel* selected = TableLevel::selectedLevel.get()) selected->starsNumber = levelStarsNumber;

        if (static_cast<int>(missionData.levelsData.size()) >= levelData.ID + 1)
            if (auto next = missionData.FindLevelDataById(levelData.ID + 1)) next->isLocked = false;

        if (store.serilizationMethod == SerilizationMethod::SETTINGS_STORE)
            DataManager::saveAllToSettingsStore = false;
        // Saved after the stars and both unlocks, so this one call covers them.
        store.SaveMissions(missions);
    } catch (const Missing&) {
        engine::log_warning("Make sure you have selected a level");
    }

    BlackArea::Show();
    if (LevelEvents::levelCompleted) LevelEvents::levelCompleted(levelStarsNumber);
    if (TableLevel::selectedLevel)
        engine::log_info("You completed level " + std::to_string(TableLevel::selectedLevel->ID));
}

// Lights the three stars, then switches off those from the earned count upward: with 2 earned, the
// star at index 2 goes dark. Without a selected level it throws Missing, so it has to be called
// inside a guarded block.
void GameManager::SetLevelStars() {
    for (int i = 0; i < 3 && i < static_cast<int>(levelStars.size()); ++i)
        if (levelStars[i]) levelStars[i]->sprite = starOn;
    TableLevel& level = need(TableLevel::selectedLevel, "no level selected");
    const int earned = static_cast<int>(level.starsNumber);
    // The lower limit of 0 keeps a negative star number from becoming an index.
    for (int i = std::max(earned, 0); i < 3 && i < static_cast<int>(levelStars.size()); ++i)
        if (levelStars[i]) levelStars[i]->sprite = starOff;
}

// Dims Back on the first level and Next on the last, by position in the level table alone. An
// enabled Next does not mean the next level is unlocked; NextLevel checks that when pressed. Like
// SetLevelStars, it throws Missing without a selection.
void GameManager::SettingUpNextBackAlpha() {
    TableLevel& level = need(TableLevel::selectedLevel, "no level selected");
    const int id = level.ID;
    const int count = static_cast<int>(LevelsTable::levels.size());
    if (id == 1) {
        set_alpha(backButtonImage.get(), 0.5f, false);
        set_alpha(nextButtonImage.get(), 1.0f, true);
    } else if (id == count) {
        set_alpha(backButtonImage.get(), 1.0f, true);
        set_alpha(nextButtonImage.get(), 0.5f, false);
    } else {
        set_alpha(backButtonImage.get(), 1.0f, true);
        set_alpha(nextButtonImage.get(), 1.0f, true);
    }
}

// Plays at the effects source's current volume, and stays silent when the clip, the audio object
// or that source is missing.
void GameManager::PlayLockedSound() {
    if (!levelLockedSFX || !AudioSources::instance) return;
    engine::Ref<engine::AudioSource> effects = AudioSources::instance->SFXAudioSource();
    if (!effects) return;
    CommonUtil::PlayOneShotClipAt(levelLockedSFX, glm::vec3(0.0f), effects->volume);
}

void GameManager::ShowLockedToast() {
    engine::Object* toast = lockedToast.get();
    if (!toast) return;
    toast->set_local_scale(glm::vec3(1.0f));
    // An earlier hide may still be waiting. Stopping it first gives a repeated press the full
    // display time instead of letting the old routine hide the message early.
    stop_routine("HideLockedToast");
    start_routine("HideLockedToast", HideLockedToast());
}

engine::Routine GameManager::HideLockedToast() {
    co_await engine::wait_seconds(kLockedToastSeconds);
    // The reference is looked up again after the wait, because the toast may have gone in the
    // meantime.
    if (engine::Object* toast = lockedToast.get()) toast->set_local_scale(glm::vec3(0.0f));
}

// Selects the entry at a zero-based index and starts it, by loading its scene or by rebuilding the
// level in place. False means there is no such entry, and the selection is then unchanged, so
// callers can give their own feedback.
bool GameManager::GoToLevelEntry(int index, const char* function) {
    if (index < 0 || index >= static_cast<int>(LevelsTable::levels.size()) || !LevelsTable::levels[index]) {
        engine::log_warning(std::string("GameManager.") + function + ": the level table has no entry " +
                            std::to_string(index + 1));
        return false;
    }
    // Stored before anything is built, because CreateNewLevel and on_start take the level from
    // this static selection.
    TableLevel::selectedLevel = LevelsTable::levels[index];
    const int id = TableLevel::selectedLevel->ID;
    if (Mission* mission = Mission::selectedMission.get())
        if (LevelsManager* manager = mission->levelsManagerComponent.get())
            if (manager->contentType == ContentType::SCENE && id >= 1 &&
                id <= static_cast<int>(manager->levels.size()) &&
                !manager->levels[id - 1].sceneName.empty()) {
                world().load_scene_async(manager->levels[id - 1].sceneName);
                return true;
            }
    // The old zombies go first, because MyCreateLevel overwrites the slots through which they are
    // found.
    ClearAllZombie();
    CreateNewLevel();
    return true;
}

// Moves on if the table has a further level and the progress record does not lock it. Otherwise it
// plays the locked sound, and shows the toast when a lock was the reason.
void GameManager::NextLevel() {
    TableLevel* selected = TableLevel::selectedLevel.get();
    Mission* mission = Mission::selectedMission.get();
    const int count = static_cast<int>(LevelsTable::levels.size());
    bool allowed = false, locked = false;
    if (selected && mission && selected->ID > 0 && selected->ID < count) {
        const int id = selected->ID;
        auto record = DataManager::instance ? DataManager::FindMissionDataById(
                                                  mission->ID, DataManager::instance->filterdMissionsData)
                                            : nullptr;
        if (!record) {
            engine::log_warning("GameManager.NextLevel: no progress record for mission " +
                                std::to_string(mission->ID));
        } else if (static_cast<int>(record->levelsData.size()) < id + 1) {
            // A record too short to describe the next level holds no lock for it, so the table
            // entry decides.
            allowed = true;
        } else {
            auto next = record->FindLevelDataById(id + 1);
            allowed = next && !next->isLocked;
            locked = next && next->isLocked;
        }
    }
    // The current ID, counted from 1, is also the zero-based index of the next entry: from level
    // 7, index 7 is level 8.
    if (allowed && GoToLevelEntry(selected->ID, "NextLevel")) return;
    PlayLockedSound();
    // The sound alone is easy to miss: say why nothing happened.
    if (locked) ShowLockedToast();
}

// Going back asks for no unlock check. The ID less 2 is the previous entry's index, so from level
// 8 index 6 is level 7; on level 1 the locked sound plays instead.
void GameManager::PreviousLevel() {
    TableLevel* selected = TableLevel::selectedLevel.get();
    const int count = static_cast<int>(LevelsTable::levels.size());
    if (selected && selected->ID > 1 && selected->ID <= count &&
        GoToLevelEntry(selected->ID - 2, "PreviousLevel"))
        return;
    PlayLockedSound();
}

// Removes the zombies the slots still refer to and skips empty slots. The slots are not reset
// here; MyCreateLevel assigns them as it builds the next level.
void GameManager::ClearAllZombie() {
    for (auto& zombie : ZombieToShoot)
        if (engine::Object* z = zombie.get()) world().destroy(*z);
}

// The level is rebuilt through the same path as Next and Back, so a restart cannot drift from
// a fresh start: zombies, counters, archer place and clock as the build leaves them.
void GameManager::ResetGame() {
    engine::log_info("Reset Your Game Here");
    TableLevel* selected = TableLevel::selectedLevel.get();
    if (!selected) {
        engine::log_warning("GameManager.ResetGame: no level selected");
        return;
    }
    // The ID less 1 is the index of the level already selected, so level 7 reloads entry 6. A
    // level kept in its own scene has that scene loaded again.
    GoToLevelEntry(selected->ID - 1, "ResetGame");
}
