// The save-slot list screen: builds one button per world and per level from the configured
// worlds, with locks and stars taken from the settings store ("Level<w>_<l>" and
// "Level<w>_<l>_score"), and loads the scene named after a level when its button is pressed.
#pragma once

#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/ui/ui.h"

class LevelManager final : public engine::Behaviour {
public:
    /// A configured level of a world.
    struct Level {
        std::string LevelName;  ///< not read by anything
        std::string LevelText;  ///< not read by anything
        int UnLocked = 0;       ///< 1 open, 0 locked: the first-run state
        bool IsInteractable = false;
        engine::SpriteRef LevelSprite;  ///< shown while the level is open
    };
    /// A configured world: its levels and the container of their buttons.
    struct World {
        std::string worldName;  ///< not read by anything
        std::vector<Level> LevelList;
        engine::Ref<engine::Object> Spacer;
    };

    bool deleteSaveGames = false;  ///< wipe the settings store instead of building the list
    int curLevel = 1;              ///< running level number while building
    int curWorld = 0;              ///< running world number while building
    std::vector<World> WorldList;
    engine::TemplateRef levelButton;  ///< carries LevelButton and a Button
    engine::TemplateRef worldButton;  ///< carries WorldButton and a Button
    engine::Ref<engine::Object> worldSpacer;
    int Star1Points = 5000;
    int Star2Points = 10000;
    int Star3Points = 20000;
    engine::SpriteRef LockedSprite;

    /// Deletes every key of the settings store (the mission progress too).
    void DeleteAll();
    /// Opens a level added after the player had finished the one before it.
    void UpdatedContentCheck();
    void FillList();
    /// Writes every level's configured lock once, on the first visit.
    void SaveAll();
    /// Hands the level count of each world to gm_GameManager.
    void PushData();
    /// A click of `button` loads the scene `value`.
    void AddListener(engine::Button& button, const std::string& value);
    /// A click of `button` shows the world whose container is `value`.
    void WorldSwitcher(engine::Button& button, engine::Ref<engine::Object> value);
    /// Hides every world's container, then shows `value`.
    void SwitchWorlds(engine::Object* value);
    void loadLevels(const std::string& value);

private:
    void on_start() override;
};

/// Worlds and levels in a scene file:
/// {"worldName": "Forest", "Spacer": "Canvas/Worlds/Forest", "LevelList": [
///   {"LevelName": "", "LevelText": "", "UnLocked": 1, "IsInteractable": true, "LevelSprite": "open"}]}
template <>
struct engine::FieldCodec<LevelManager::Level> {
    static constexpr const char* name = "a save-slot level record";
    static bool read(const nlohmann::json& j, LevelManager::Level& out, LoadContext& ctx,
                     const std::string& path);
};
template <>
struct engine::FieldCodec<LevelManager::World> {
    static constexpr const char* name = "a save-slot world record";
    static bool read(const nlohmann::json& j, LevelManager::World& out, LoadContext& ctx,
                     const std::string& path);
};
