// Numbers in keys are 1-based positions in WorldList and LevelList. The lock key of a level is
// also the scene its button loads and the name of the button object.

#include "progress/LevelManager.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/settings/settings.h"
#include "progress/LevelButton.h"
#include "progress/WorldButton.h"
#include "progress/gm_GameManager.h"

namespace {

// World 2 and level "3" give "Level2_3", and "_score" added to that is the key of the level's
// score. Saved progress and scene names depend on this format.
std::string lock_key(int world, const std::string& level) {
    return "Level" + std::to_string(world) + "_" + level;
}
std::string lock_key(int world, int level) {
    return lock_key(world, std::to_string(level));
}

// Reads the members of a JSON object through `field(key, value, path)`, which answers nullopt for
// a key it does not know.
template <class F>
bool read_members(const nlohmann::json& j, engine::LoadContext& ctx, const std::string& path,
                  const char* what, F&& field) {
    // A wrong type ends the read at once. An unknown key or a bad value only turns the result
    // false and the loop goes on, so one pass reports the problems of all members.
    if (!j.is_object()) {
        ctx.error(path, std::string("expected ") + what);
        return false;
    }
    bool ok = true;
    for (auto& [key, value] : j.items()) {
        const std::string p = path + "/" + key;
        const std::optional<bool> read = field(key, value, p);
        if (!read) ctx.error(p, "unknown field '" + key + "' of " + what);
        ok &= read.value_or(false);
    }
    return ok;
}

}  // namespace

bool engine::FieldCodec<LevelManager::Level>::read(const nlohmann::json& j, LevelManager::Level& out,
                                                   LoadContext& ctx, const std::string& path) {
    // Only keys present in the JSON are read; a member that is absent keeps the value `out` came
    // with.
    return read_members(
        j, ctx, path, "a save-slot level record",
        [&](const std::string& key, const nlohmann::json& v, const std::string& p) -> std::optional<bool> {
            if (key == "LevelName") return FieldCodec<std::string>::read(v, out.LevelName, ctx, p);
            if (key == "LevelText") return FieldCodec<std::string>::read(v, out.LevelText, ctx, p);
            if (key == "UnLocked") return FieldCodec<int>::read(v, out.UnLocked, ctx, p);
            if (key == "IsInteractable") return FieldCodec<bool>::read(v, out.IsInteractable, ctx, p);
            if (key == "LevelSprite") return FieldCodec<SpriteRef>::read(v, out.LevelSprite, ctx, p);
            return std::nullopt;
        });
}

bool engine::FieldCodec<LevelManager::World>::read(const nlohmann::json& j, LevelManager::World& out,
                                                   LoadContext& ctx, const std::string& path) {
    return read_members(
        j, ctx, path, "a save-slot world record",
        [&](const std::string& key, const nlohmann::json& v, const std::string& p) -> std::optional<bool> {
            if (key == "worldName") return FieldCodec<std::string>::read(v, out.worldName, ctx, p);
            if (key == "LevelList")
                return FieldCodec<std::vector<LevelManager::Level>>::read(v, out.LevelList, ctx, p);
            if (key == "Spacer") return FieldCodec<Ref<Object>>::read(v, out.Spacer, ctx, p);
            return std::nullopt;
        });
}

void LevelManager::on_start() {
    // With this switch on, the screen only clears the store: no buttons are built and no level
    // counts are handed over.
    if (deleteSaveGames) {
        DeleteAll();
        return;
    }
    // Has to run before FillList, which reads the lock keys that this check may add.
    UpdatedContentCheck();
    FillList();
    PushData();
}

void LevelManager::DeleteAll() {
    engine::SettingsStore& store = engine::shared_settings();
    store.delete_all();
    store.flush();
    engine::log_info("All Savefiles cleared");
}

// Opens levels that were added after the player had already finished the one before. If Level1_3
// has a score and Level1_4 has no lock key yet, Level1_4 is stored as 1. A lock key that exists is
// left alone, even when it is 0. On a new store there are no scores, so nothing is written and
// SaveAll does the first fill.
void LevelManager::UpdatedContentCheck() {
    engine::SettingsStore& store = engine::shared_settings();
    std::string previous = "Level1_1";
    bool wrote = false;
    for (std::size_t w = 0; w < WorldList.size(); ++w) {
        for (std::size_t l = 0; l < WorldList[w].LevelList.size(); ++l) {
            std::string key = lock_key(static_cast<int>(w + 1), static_cast<int>(l + 1));
            if (!store.has_key(key) && store.has_key(previous + "_score")) {
                store.set_int(key, 1);
                wrote = true;
            }
            // Declared outside both loops, so the last level of one world counts as the
            // predecessor of the next world's first level.
            previous = std::move(key);
        }
    }
    if (wrote) store.flush();
}

// Builds the buttons, copies stored progress into the WorldList records, saves the starting locks
// and then shows one world. `curWorld` and `curLevel` are members that count along and supply the
// numbers in the keys.
void LevelManager::FillList() {
    engine::World& scene = world();
    engine::SettingsStore& store = engine::shared_settings();
    for (World& w : WorldList) {
        curWorld += 1;
        // A single world gets no button for switching. With two or more, level numbers restart at
        // 1 in each world, as the keys require.
        if (WorldList.size() >= 2) {
            curLevel = 1;
            engine::Object* button = scene.instantiate(worldButton.name, worldSpacer.get());
            if (button) {
                if (WorldButton* wb = button->get_component<WorldButton>(); wb && wb->WorldText)
                    wb->WorldText->text = "World " + std::to_string(curWorld);
                if (engine::Button* b = button->get_component<engine::Button>()) WorldSwitcher(*b, w.Spacer);
            }
            // Each world starts hidden; the end of this method shows the chosen one.
            if (w.Spacer) w.Spacer->set_active(false);
        }
        for (Level& level : w.LevelList) {
            engine::Object* object = scene.instantiate(levelButton.name, w.Spacer.get());
            if (!object) continue;  // logged by instantiate
            LevelButton* lb = object->get_component<LevelButton>();
            engine::Button* button = object->get_component<engine::Button>();
            const std::string text = std::to_string(curLevel);
            const std::string key = lock_key(curWorld, text);
            // A stored 1 opens the level. With any other value, or no key, the record keeps its
            // own UnLocked and IsInteractable, so a level set up as open stays open.
            if (store.get_int(key, 0) == 1) {
                level.UnLocked = 1;
                level.IsInteractable = true;
            }
            if (button) {
                button->interactable = level.IsInteractable;
                AddListener(*button, key);
            }
            const int score = store.get_int(key + "_score", 0);
            if (lb) {
                if (lb->LevelText) lb->LevelText->text = text;
                lb->unlocked = level.UnLocked;
                if (lb->LevelImage)
                    lb->LevelImage->sprite =
                        level.UnLocked == 1 && level.LevelSprite ? level.LevelSprite : LockedSprite;
                // Each threshold is tested on its own: with thresholds of 100, 200 and 300, a
                // score of 250 lights the first two stars.
                if (score >= Star1Points && lb->Star1) lb->Star1->set_active(true);
                if (score >= Star2Points && lb->Star2) lb->Star2->set_active(true);
                if (score >= Star3Points && lb->Star3) lb->Star3->set_active(true);
                lb->myLevel = curLevel;
                lb->myWorld = curWorld;
            } else {
                engine::log_warning("LevelManager.FillList: the level button template has no LevelButton");
            }
            object->set_name(key);
            curLevel += 1;
        }
    }
    // Comes after the loop, so the records already hold the unlocks read from the store.
    SaveAll();

    // The world of the last level played; the first when none was played or the choice is stale.
    const int loaded = gm_GameManager::Instance ? gm_GameManager::Instance->loadedWorld : 0;
    // Turns the 1-based world number into an index: 2 gives 1, while 0 or less gives 0. With three
    // worlds, a remembered 5 falls back to 0.
    std::size_t index = loaded <= 0 ? 0 : static_cast<std::size_t>(loaded - 1);
    if (index >= WorldList.size()) index = 0;
    // The range check is still needed for an empty WorldList, where index 0 does not exist.
    if (index < WorldList.size() && WorldList[index].Spacer) WorldList[index].Spacer->set_active(true);
}

void LevelManager::SaveAll() {
    engine::SettingsStore& store = engine::shared_settings();
    // The first level's key marks a store that has been filled before. Returning here keeps saved
    // locks from being overwritten, and it leaves keys for levels added later to
    // UpdatedContentCheck.
    if (store.has_key("Level1_1")) return;
    for (std::size_t w = 0; w < WorldList.size(); ++w)
        for (std::size_t l = 0; l < WorldList[w].LevelList.size(); ++l)
            store.set_int(lock_key(static_cast<int>(w + 1), static_cast<int>(l + 1)),
                          WorldList[w].LevelList[l].UnLocked);
    store.flush();
}

void LevelManager::PushData() {
    if (!gm_GameManager::Instance) {
        engine::log_warning("LevelManager.PushData: no gm_GameManager; level counts are not kept");
        return;
    }
    std::vector<int>& counts = gm_GameManager::Instance->worldsAndLevels;
    // Cleared first, so that coming back to this screen replaces the counts instead of adding to
    // them. Worlds of 10 and 8 levels give 10, 8, with world 1 at index 0.
    counts.clear();
    for (const World& w : WorldList) counts.push_back(static_cast<int>(w.LevelList.size()));
}

void LevelManager::AddListener(engine::Button& button, const std::string& value) {
    engine::Ref<LevelManager> self(this);
    // The listener keeps its own copy of the key, since the string in FillList ends with its loop
    // pass. The manager is held through a Ref that is tested at click time.
    button.click_listeners.push_back([self, value] {
        if (self) self->loadLevels(value);
    });
}

void LevelManager::WorldSwitcher(engine::Button& button, engine::Ref<engine::Object> value) {
    engine::Ref<LevelManager> self(this);
    button.click_listeners.push_back([self, value] {
        if (self) self->SwitchWorlds(value.get());
    });
}

// Hides the spacers of all worlds before showing one, so two worlds are not visible together. A
// null `value` leaves them all hidden.
void LevelManager::SwitchWorlds(engine::Object* value) {
    for (World& w : WorldList)
        if (w.Spacer) w.Spacer->set_active(false);
    if (value) value->set_active(true);
}

// At the next frame's start, so the pressed button is not freed under its own click.
void LevelManager::loadLevels(const std::string& value) {
    // `value` is the key FillList gave the button, such as "Level1_2", used here as the scene
    // name.
    world().load_scene_async(value);
}
