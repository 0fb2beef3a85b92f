/*
 * Carries the chosen mission, the chosen level and the level buttons across scene loads, registers
 * the selection types with the engine and gives the progress store access to them. When a scene
 * unloads, the objects behind the static references move under one holder that survives loads, and
 * earlier ones no longer referenced are destroyed. The store reaches the selection through two
 * functions installed at registration. Resetting clears the shared references, and with them the
 * reason to keep those objects.
 */
#include "selection/SelectionKeeper.h"

#include <algorithm>

#include "game_data/StartValues.h"
#include "progress/DataManager.h"
#include "selection/Group.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/Missions.h"
#include "selection/Pointer.h"
#include "selection/ScrollSlider.h"

namespace {

constexpr const char* kHolderName = "SelectionRecords";

// Reuses the surviving holder if there is one; a holder already being destroyed is passed over and
// a new one made. The new one is set inactive before records are put under it.
engine::Object* holder(engine::World& world) {
    for (engine::Object* r : world.roots())
        if (r->name() == kHolderName && r->survives_loads() && !r->is_destroying()) return r;
    engine::Object& h = world.create_object(kHolderName);
    h.set_active(false);
    h.set_survive_loads(true);
    return &h;
}

}  // namespace

// Has to run while the old scene's objects still exist, since it moves them out of that scene.
// Whole objects are kept with their children, not just the components.
void SelectionKeeper::scene_unloading(engine::World& world) {
    std::vector<engine::Object*> wanted;
    // Null references are skipped and each object is listed once: the selected level can also be
    // an entry of LevelsTable::levels.
    auto want = [&](engine::Component* c) {
        if (c && std::find(wanted.begin(), wanted.end(), &c->object()) == wanted.end())
            wanted.push_back(&c->object());
    };
    want(Mission::selectedMission.get());
    want(TableLevel::selectedLevel.get());
    for (auto& l : LevelsTable::levels) want(l.get());
    engine::Object* keep = holder(world);
    // Free what no record names any more (a previous table, an earlier choice).
    std::vector<engine::Object*> kept(keep->children().begin(), keep->children().end());
    for (engine::Object* o : kept)
        if (std::find(wanted.begin(), wanted.end(), o) == wanted.end()) world.destroy(*o);
    // Objects already under the holder, or under another root that survives loads, stay where they
    // are.
    for (engine::Object* o : wanted)
        if (!o->is_child_of(*keep) && !o->root().survives_loads()) o->set_parent(keep, false);
}

void install_selection_keeper(engine::World& world) {
    // Calling this again is harmless: the system is added only when the world has none.
    if (!world.get_system<SelectionKeeper>()) world.add_system<SelectionKeeper>();
}

// The names are given as text, separately from the members, so renaming a member does not change
// its registered name.
void register_selection_types() {
    using engine::TypeBuilder;
    TypeBuilder<LevelsManager>("LevelsManager")
        .field("showLevels", &LevelsManager::showLevels)
        .field("levels", &LevelsManager::levels)
        .field("contentType", &LevelsManager::contentType);
    TypeBuilder<Mission>("Mission")
        .field("ID", &Mission::ID)
        .field("missionTitle", &Mission::missionTitle)
        .field("rowsNumber", &Mission::rowsNumber)
        .field("colsNumber", &Mission::colsNumber)
        .field("levelsManagerComponent", &Mission::levelsManagerComponent)
        .field("isLocked", &Mission::isLocked);
    TypeBuilder<TableLevel>("TableLevel")
        .field("ID", &TableLevel::ID)
        .field("starsNumber", &TableLevel::starsNumber)
        .field("isLocked", &TableLevel::isLocked);
    TypeBuilder<LevelsTable>("LevelsTable")
        .field("createGroupsPointers", &LevelsTable::createGroupsPointers)
        .field("groupsParent", &LevelsTable::groupsParent)
        .field("pointersParent", &LevelsTable::pointersParent)
        .field("levelBright", &LevelsTable::levelBright)
        .field("starOn", &LevelsTable::starOn)
        .field("starOff", &LevelsTable::starOff)
        .field("levelTemplate", &LevelsTable::levelTemplate)
        .field("levelsGroupTemplate", &LevelsTable::levelsGroupTemplate)
        .field("pointerTemplate", &LevelsTable::pointerTemplate)
        .field("levelsPerGroup", &LevelsTable::levelsPerGroup)
        .field("columnsPerGroup", &LevelsTable::columnsPerGroup)
        .field("loadingPanel", &LevelsTable::loadingPanel);
    TypeBuilder<Group>("Group").field("Index", &Group::Index);
    TypeBuilder<Pointer>("Pointer").field("group", &Pointer::group);
    // The message names have to match their senders: "OnInitGameDataFinish" is what Missions
    // passes to InitGameData, and "OnChangeGroup" is the default of changeGroupCallBack.
    TypeBuilder<Missions>("Missions")
        .field("enableLockFeature", &Missions::enableLockFeature)
        .field("createGroupsPointers", &Missions::createGroupsPointers)
        .field("saveLastSelectedGroup", &Missions::saveLastSelectedGroup)
        .field("pointerTemplate", &Missions::pointerTemplate)
        .field("pointersParent", &Missions::pointersParent)
        .message("OnInitGameDataFinish", &Missions::OnInitGameDataFinish)
        .message("OnChangeGroup", &Missions::OnChangeGroup);
    // scrollRect and rectTransform are not registered because Init finds them on the slider's own
    // object.
    TypeBuilder<ScrollSlider>("ScrollSlider")
        .field("groupsGridLayout", &ScrollSlider::groupsGridLayout)
        .field("pointersGridLayout", &ScrollSlider::pointersGridLayout)
        .field("scrollContent", &ScrollSlider::scrollContent)
        .field("nextButton", &ScrollSlider::nextButton)
        .field("previousButton", &ScrollSlider::previousButton)
        .field("currentGroupText", &ScrollSlider::currentGroupText)
        .field("pointerEnabled", &ScrollSlider::pointerEnabled)
        .field("pointerDisabled", &ScrollSlider::pointerDisabled)
        .field("lerpSpeed", &ScrollSlider::lerpSpeed)
        .field("groupWidthRatio", &ScrollSlider::groupWidthRatio)
        .field("groupHeightRatio", &ScrollSlider::groupHeightRatio)
        .field("groupSpacingRatio", &ScrollSlider::groupSpacingRatio)
        .field("InitOnStart", &ScrollSlider::InitOnStart)
        .field("loop", &ScrollSlider::loop)
        .field("callBackHolder", &ScrollSlider::callBackHolder)
        .field("changeGroupCallBack", &ScrollSlider::changeGroupCallBack)
        .field("currentGroupIndex", &ScrollSlider::currentGroupIndex)
        .message("Init", &ScrollSlider::Init)
        .message("NextGroup", &ScrollSlider::NextGroup)
        .message("PreviousGroup", &ScrollSlider::PreviousGroup)
        .message("GoToCurrentGroup", &ScrollSlider::GoToCurrentGroup);

    // The progress store below reads the records through these.
    DataManager::readSceneMission = [](const engine::Object& object) {
        // The two halves are filled independently, so the flags tell the store whether ID and
        // levelCount were really read.
        SceneMission out;
        if (const Mission* mission = object.get_component<Mission>()) {
            out.hasMission = true;
            out.ID = mission->ID;
        }
        if (const LevelsManager* levels = object.get_component<LevelsManager>()) {
            out.hasLevels = true;
            out.levelCount = levels->levels.size();
        }
        return out;
    };
    DataManager::readSelection = []() -> std::optional<SelectedLevelIds> {
        const Mission* mission = Mission::selectedMission.get();
        const TableLevel* level = TableLevel::selectedLevel.get();
        // Both parts are needed to name a level, so a missing mission or level gives no selection
        // at all.
        if (!mission || !level) return std::nullopt;
        return SelectedLevelIds{mission->ID, level->ID};
    };
}

namespace {
// Built during static initialisation. lastSelectedGroup starts from a constant, so it already
// holds 0 at that point, whatever the order of the other static objects.
const StartValues kStart(Missions::lastSelectedGroup);
}  // namespace

// Drops references without destroying anything itself. Objects under the holder are then no longer
// wanted, so the next scene_unloading frees them unless they have been chosen again. The
// buttonPressed handlers stay connected.
void reset_selection_state() {
    Mission::selectedMission.reset();
    TableLevel::selectedLevel.reset();
    LevelsTable::levels.clear();
    kStart.restore();
    ScrollSlider::instance.reset();
}
