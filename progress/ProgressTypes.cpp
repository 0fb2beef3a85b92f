/*
 * Ties the strings used in scene files and by-name calls to members of the progress behaviours.
 * Each TypeBuilder chain pairs a field or message name with a member pointer, so renaming a member
 * leaves the string alone, while changing the string breaks scene files that use it. Two
 * operations take an object reference and get handwritten handlers, which unpack the argument
 * before calling the method. A separate function clears the static state that these behaviours
 * share between scenes.
 */
#include "progress/ProgressTypes.h"

#include <typeindex>

#include "engine/content/content.h"
#include "progress/DataManager.h"
#include "progress/LevelButton.h"
#include "progress/LevelManager.h"
#include "progress/Saver.h"
#include "progress/WorldButton.h"
#include "progress/gm_GameManager.h"

namespace {

// Gives write access to a registered type's entry. The lookup result is dereferenced unchecked, so
// the type's TypeBuilder statement has to run first, as it does for both callers below.
engine::TypeInfo& info_of(const std::type_info& type) {
    return *engine::TypeRegistry::get().find_mutable(std::type_index(type));
}

}  // namespace

void register_progress_types() {
    using engine::TypeBuilder;
    // The strings are matched as written, odd spellings such as "serilizationMethod" included.
    TypeBuilder<DataManager>("DataManager")
        .field("serilizationMethod", &DataManager::serilizationMethod)
        .field("fileName", &DataManager::fileName)
        .field("missionPrefix", &DataManager::missionPrefix)
        .field("levelPrefix", &DataManager::levelPrefix)
        .field("seperator", &DataManager::seperator)
        .message("ResetGameData", &DataManager::ResetGameData);
    // By name, InitGameData takes its holder as the argument and answers with the mission
    // screen's message; code may pass any callback.
    info_of(typeid(DataManager)).messages["InitGameData"] = [](engine::Component& c,
                                                               const engine::MessageArg& arg) {
        // get_if yields null when the message carries no object reference, and InitGameData then
        // receives a null holder. The cast relies on this handler being stored under DataManager's
        // own entry.
        const auto* holder = std::get_if<engine::Ref<engine::Object>>(&arg);
        static_cast<DataManager&>(c).InitGameData(holder ? holder->get() : nullptr, "OnInitGameDataFinish");
    };

    TypeBuilder<gm_GameManager>("gm_GameManager")
        .field("worldsAndLevels", &gm_GameManager::worldsAndLevels)
        .field("loadedLevel", &gm_GameManager::loadedLevel)
        .field("loadedWorld", &gm_GameManager::loadedWorld);

    // SwitchWorlds is missing from this chain because its handler, added just after, must first
    // turn a reference argument into a plain pointer.
    TypeBuilder<LevelManager>("LevelManager")
        .field("deleteSaveGames", &LevelManager::deleteSaveGames)
        .field("curLevel", &LevelManager::curLevel)
        .field("curWorld", &LevelManager::curWorld)
        .field("WorldList", &LevelManager::WorldList)
        .field("levelButton", &LevelManager::levelButton)
        .field("worldButton", &LevelManager::worldButton)
        .field("worldSpacer", &LevelManager::worldSpacer)
        .field("Star1Points", &LevelManager::Star1Points)
        .field("Star2Points", &LevelManager::Star2Points)
        .field("Star3Points", &LevelManager::Star3Points)
        .field("LockedSprite", &LevelManager::LockedSprite)
        .message("DeleteAll", &LevelManager::DeleteAll)
        .message("UpdatedContentCheck", &LevelManager::UpdatedContentCheck)
        .message("FillList", &LevelManager::FillList)
        .message("SaveAll", &LevelManager::SaveAll)
        .message("PushData", &LevelManager::PushData)
        .message("loadLevels", &LevelManager::loadLevels);
    info_of(typeid(LevelManager)).messages["SwitchWorlds"] = [](engine::Component& c,
                                                                const engine::MessageArg& arg) {
        // An argument of another kind becomes a null target.
        const auto* target = std::get_if<engine::Ref<engine::Object>>(&arg);
        static_cast<LevelManager&>(c).SwitchWorlds(target ? target->get() : nullptr);
    };

    TypeBuilder<LevelButton>("LevelButton")
        .field("LevelText", &LevelButton::LevelText)
        .field("unlocked", &LevelButton::unlocked)
        .field("Star1", &LevelButton::Star1)
        .field("Star2", &LevelButton::Star2)
        .field("Star3", &LevelButton::Star3)
        .field("LevelImage", &LevelButton::LevelImage)
        .field("myWorld", &LevelButton::myWorld)
        .field("myLevel", &LevelButton::myLevel)
        .message("PushData", &LevelButton::PushData);

    TypeBuilder<WorldButton>("WorldButton")
        .field("WorldText", &WorldButton::WorldText)
        .field("unlocked", &WorldButton::unlocked);

    TypeBuilder<Saver>("Saver")
        .field("score", &Saver::score)
        .field("LevelManagerName", &Saver::LevelManagerName)
        .field("curLevel", &Saver::curLevel)
        .field("curWorld", &Saver::curWorld)
        .field("NextWorld", &Saver::NextWorld)
        .field("NextLevel", &Saver::NextLevel)
        .message("SetScore", &Saver::SetScore)
        .message("SaveMyGame", &Saver::SaveMyGame)
        .message("BackToLevelSelect", &Saver::BackToLevelSelect);
}

// Clearing Instance matters because gm_GameManager::on_create destroys a newcomer while one is
// set; afterwards the next one created takes the role. The full-write flag is static too, so it
// would otherwise carry over into the next run.
void reset_progress_state() {
    DataManager::instance.reset();
    DataManager::saveAllToSettingsStore = false;
    gm_GameManager::Instance.reset();
}
