// Notes on the level table:
// - The table is built one frame after the screen opens, so a loading panel can be drawn
//   first; the slider is initialised once every page exists.
// - A button without a progress record keeps the template's locked look and is not wired, so
//   it does not react at all; a locked one with a record is wired and refused by the handler.
#include "selection/LevelsTable.h"

#include <cmath>

#include "engine/animation/animation.h"
#include "engine/ui/ui.h"
#include "progress/DataManager.h"
#include "selection/Group.h"
#include "selection/Mission.h"
#include "selection/Pointer.h"
#include "selection/ScrollSlider.h"

namespace {

// Gives 0 when no mission is selected or it has no LevelsManager, so the table is then built
// empty.
int level_count() {
    const Mission* mission = Mission::selectedMission.get();
    const LevelsManager* manager = mission ? mission->levelsManagerComponent.get() : nullptr;
    return manager ? static_cast<int>(manager->levels.size()) : 0;
}

// The label `child` of the active object `name` (the object itself when no child is named).
void set_text(engine::World& world, const char* name, const char* child, const std::string& value) {
    // A missing object, child or Text component is passed over silently, so a scene may leave
    // these labels out.
    engine::Object* o = world.find(name);
    if (o && child) o = o->find_child(child);
    if (o)
        if (auto* text = o->get_component<engine::Text>()) text->text = value;
}

}  // namespace

void LevelsTable::on_start() {
    // A panel set in the scene file wins; the lookup by name is the fallback and must come before
    // Init, which shows and hides the panel.
    if (!loadingPanel) loadingPanel = world().find("Loading");
    start_routine("Init", Init());
}

engine::Routine LevelsTable::Init() {
    const Mission* mission = Mission::selectedMission.get();
    set_text(world(), "TopTitle", nullptr,
             mission && !mission->missionTitle.empty() ? mission->missionTitle : "Mission Title");
    levels.clear();
    SetStarsScore();
    ShowLoadingPanel();
    // SettingUpLevel stores the slider's current page during this step, so the slider's own Init
    // below already finds it set.
    co_await CreateLevels();
    if (ScrollSlider* slider = ScrollSlider::instance.get()) slider->Init();
    HideLoadingPanel();
}

engine::Routine LevelsTable::CreateLevels() {
    co_await engine::next_frame();
    levels.clear();
    const int count = level_count();
    engine::Object* page = nullptr;
    int groupIndex = 0;
    for (int i = 1; i <= count; ++i) {
        // Starts a page at the first level of each group. With levelsPerGroup 12, levels 1 to 12
        // go on page 0 and level 13 opens page 1. levelsPerGroup must be above zero, as it is a
        // divisor.
        if ((i - 1) % levelsPerGroup == 0) {
            groupIndex = (i - 1) / levelsPerGroup;
            page = Group::CreateGroup(world(), levelsGroupTemplate, groupsParent.get(), groupIndex,
                                      columnsPerGroup);
            if (createGroupsPointers)
                Pointer::CreatePointer(groupIndex, page, pointerTemplate, pointersParent.get());
        }
        engine::Object* button = world().instantiate(levelTemplate.name, page);
        // A skipped level still uses up its number, so the remaining buttons keep matching their
        // progress records.
        if (!button) continue;
        TableLevel* entry = button->get_component<TableLevel>();
        if (!entry) {
            engine::log_error("LevelsTable: the level template \"" + levelTemplate.name +
                              "\" has no TableLevel");
            world().destroy(*button);
            continue;
        }
        // Must be set before SettingUpLevel, which finds the progress record by this ID.
        entry->ID = i;
        button->set_name("Level-" + std::to_string(i));
        button->set_local_scale(glm::vec3(1.0f));
        SettingUpLevel(entry, groupIndex);
        levels.emplace_back(entry);
    }
    engine::log_info(count > 0 ? "New levels have been created" : "There are no Levels in this Mission");
}

// Applies stored progress to one new button in stages: lock state and click handler for any level
// with a record, then highlight, title and stars for open ones. Each early return leaves the rest
// of the template's look untouched.
void LevelsTable::SettingUpLevel(TableLevel* tableLevel, int groupIndex) {
    if (!tableLevel) return;
    const Mission* mission = Mission::selectedMission.get();
    const DataManager* store = DataManager::instance.get();
    // Needs both a selected mission and a live store; otherwise the result is null and the button
    // stays as the template made it.
    tempMissionData = mission && store
                          ? DataManager::FindMissionDataById(mission->ID, store->filterdMissionsData)
                          : nullptr;
    if (!tempMissionData) {
        engine::log_info("Null MissionData");
        return;
    }
    const std::shared_ptr<LevelData> level = tempMissionData->FindLevelDataById(tableLevel->ID);
    // Null after the final level, or when that record is absent; the highlight test below tells
    // these apart.
    const std::shared_ptr<LevelData> next = tempMissionData->FindLevelDataById(tableLevel->ID + 1);
    if (!level) {
        engine::log_info("Null LevelData");
        return;
    }
    tableLevel->isLocked = level->isLocked;
    engine::Object& button = tableLevel->object();
    if (auto* control = button.get_component<engine::Button>()) {
        // The listener holds a Ref instead of the raw pointer so that it can test at click time
        // whether the entry still exists.
        engine::Ref<TableLevel> self = tableLevel;
        control->click_listeners.push_back([self] {
            if (!self) return;
            if (!TableLevel::buttonPressed || !TableLevel::buttonPressed(*self))
                engine::log_warning("TableLevel: no UIEvents in this scene for \"" + self->object().name() +
                                    "\"");
        });
    }
    if (tableLevel->isLocked) return;

    // Picks the furthest open level: one whose successor is locked, or the mission's final level.
    // If levels 1 to 4 of 10 are open, level 4 qualifies; if all 10 are open, level 10 does.
    // Should several qualify, the last one built wins, because each call overwrites the previous
    // choice.
    if ((next && next->isLocked) || (!next && tableLevel->ID == level_count())) {
        SetLastLevel(button);
        SetSelectedGroup(groupIndex);
    }
    engine::Object* stars = button.find_child("Stars");
    if (stars) stars->set_active(true);
    if (engine::Object* lock = button.find_child("Lock")) lock->set_active(false);
    if (engine::Object* title = button.find_child("LevelTitle")) {
        title->set_active(true);
        if (auto* text = title->get_component<engine::Text>()) text->text = std::to_string(tableLevel->ID);
    }
    tableLevel->starsNumber = level->starsNumber;
    tempTransform = stars;
    const int earned = static_cast<int>(level->starsNumber);
    const char* names[] = {"FirstStar", "SecondStar", "ThirdStar"};
    // Stars fill from the first: with 2 earned, k = 0 and 1 get starOn and k = 2 gets starOff. A
    // template without "Stars" skips the loop.
    for (int k = 0; k < 3 && stars; ++k)
        if (engine::Object* star = stars->find_child(names[k]))
            if (auto* image = star->get_component<engine::Image>())
                image->sprite = earned > k ? starOn : starOff;
}

// Remembers the button for on_update to follow, then places the highlight on it and starts its
// animation. The button is remembered even when there is no highlight object.
void LevelsTable::SetLastLevel(engine::Object& lastLevelButton) {
    lastLevel = &lastLevelButton;
    engine::Object* bright = levelBright.get();
    if (!bright) return;
    bright->set_position(lastLevelButton.position());
    if (auto* image = bright->get_component<engine::Image>()) image->set_enabled(true);
    if (auto* animator = bright->get_component<engine::AnimatorComponent>())
        animator->set_trigger("isRunning");
}

void LevelsTable::SetSelectedGroup(int groupIndex) {
    // Only stores the index; Init starts the slider once the whole table is built.
    if (ScrollSlider* slider = ScrollSlider::instance.get()) slider->currentGroupIndex = groupIndex;
}

void LevelsTable::SetStarsScore() {
    set_text(world(), "Score", "StarsCount", Mission::GetStarsCount(Mission::selectedMission.get()));
}

void LevelsTable::ShowLoadingPanel() {
    // The panel appears from 51 levels upwards; a table of exactly 50 is built without it.
    if (level_count() > 50)
        if (engine::Object* panel = loadingPanel.get()) panel->set_active(true);
}

void LevelsTable::HideLoadingPanel() {
    // Runs whatever the level count, so a panel already active in the scene is hidden as well.
    if (engine::Object* panel = loadingPanel.get()) panel->set_active(false);
}

// The highlight follows its button while the slider moves the pages.
void LevelsTable::on_update() {
    engine::Object* last = lastLevel.get();
    engine::Object* bright = levelBright.get();
    // Without a remembered button or a highlight object there is nothing to follow.
    if (!last || !bright) return;
    if (std::abs(glm::length(last->position()) - glm::length(bright->position())) > 1e-3f)
        bright->set_position(last->position());
}
