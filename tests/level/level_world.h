// A headless world set up as the game sets it up for the in-level scene: every type registered,
// the content library with its clips, controllers and sprites, and the systems (interface,
// animation, audio on the null output, physics, navigation from the walkable colliders, null
// renderer). Levels are started through the menu path; progress and caches go to a temporary
// data folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/runtime/runtime.h"
#include "engine/animation/animation.h"
#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "level/GameManager.h"
#include "level/StartLevel.h"
#include "level/Timer.h"
#include "progress/DataManager.h"
#include "progress/ProgressTypes.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/SelectionKeeper.h"
#include "services/AudioSources.h"
#include "services/BlackArea.h"
#include "ui/UIEvents.h"
#include "ui/WinDialog.h"
#include "ui/register.h"
#include "zombies/register.h"

namespace level_test {

inline constexpr float kFrame = 1.0f / 60.0f;

inline void register_all_types_once() {
    register_all_types();
}

/// Every class-level field as a fresh run of the game has it, and a fixed random seed.
inline void reset_class_state() {
    reset_run_state();
    engine::random_seed(7);
}

/// The data folder of one test process: progress files and the navigation cache. Removed when
/// the process ends.
inline std::filesystem::path data_dir() {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("deadeye_level_" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Folder folder;
    return folder.path;
}

/// Drops stored progress, keeping the navigation cache so later worlds load the mesh.
inline void clear_progress() {
    std::error_code ec;
    for (const char* f : {"ui_kit.bin", "ui_kit.xml"}) std::filesystem::remove(data_dir() / f, ec);
}

/// One content library a process: files are parsed once and shared by every world.
inline engine::ContentLibrary& shared_library() {
    static engine::ContentLibrary* library = [] {
        auto* l = new engine::ContentLibrary(engine::ContentLibrary::default_root());
        engine::register_animation_assets(*l);
        engine::register_audio_assets(*l);
        return l;
    }();
    return *library;
}

struct LevelWorld {
    std::unique_ptr<engine::World> world;

    /// Audio costs most of a world's start (clips are synthesised per world): only the tests
    /// that listen ask for it.
    /// Progress starts from the first run unless `keep_progress`.
    explicit LevelWorld(bool with_audio = false, bool keep_progress = false) {
        engine::set_log_console(false);
        register_all_types_once();
        std::filesystem::create_directories(data_dir());
        engine::set_data_folder(data_dir());
        if (!keep_progress) clear_progress();
        reset_class_state();
        world = std::make_unique<engine::World>();
        world->set_content(&shared_library());
        RuntimeDef options;
        options.audio = with_audio;
        install_systems(*world, options);
    }
    ~LevelWorld() {
        world.reset();
        reset_class_state();
    }

    /// Starts a level through the menu path and runs its first frame (the build).
    bool start(int mission, int level, bool unlock_all = true) {
        std::string error;
        if (!StartLevel(*world, mission, level, unlock_all, error)) {
            last_error = error;
            return false;
        }
        frames(1);
        return true;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) world->step_frame(kFrame);
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    engine::Object* find(const char* name) const { return world->find(name); }
    template <class T>
    T* component(const char* name) const {
        engine::Object* o = world->find(name);
        return o ? o->get_component<T>() : nullptr;
    }
    std::string text(const char* name) const {
        auto* t = component<engine::Text>(name);
        return t ? t->text : std::string("<no label ") + name + ">";
    }
    GameManager& gm() const { return *GameManager::instance; }

    std::string last_error;
};

}  // namespace level_test
