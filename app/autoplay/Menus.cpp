// Notes
// - One finger, id 0, down one frame and up the next, through the window's event path, on the
//   centre of the named control (engine::locate_control, as scripted taps find it).
// - Each screen is given a moment after it opens and after each tap: its routines fill it in
//   and the paged slider eases to rest before the next control is looked for.
// - A page is turned towards the page that holds the control wanted, found among the slider's
//   pages (also the inactive ones), so the table may open on any page.
// - Times are unscaled: the pause panel stops game time.
#include "app/autoplay/Menus.h"

#include <cstdio>

#include "app/runtime/runtime.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "level/GameManager.h"
#include "level/StartLevel.h"
#include "progress/DataManager.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"
#include "selection/ScrollSlider.h"
#include "selection/TableLevel.h"

namespace autoplay {

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFinger = 0;
/// Seconds of menus after which the walk gives up.
constexpr double kMenuLimit = 60.0;
/// Seconds a screen is given after it opens, and after each tap, before the next look.
constexpr double kSettle = 0.4;
/// Seconds before the same control is tapped again when its tap seemed to change nothing.
constexpr double kRetry = 1.5;

bool holds(const engine::Object& root, std::string_view name) {
    if (root.name() == name) return true;
    for (const engine::Object* c : root.children())
        if (holds(*c, name)) return true;
    return false;
}

/// The slider page that holds the control named `name`, or -1.
int page_of(const ScrollSlider& slider, std::string_view name) {
    for (std::size_t i = 0; i < slider.groups.size(); ++i)
        if (slider.groups[i] && holds(*slider.groups[i], name)) return static_cast<int>(i);
    return -1;
}

bool shown(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o && o->local_scale().x > 0.0f;
}

std::string two_digits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

bool unlock_up_to(LevelId id) {
    DataManager* store = DataManager::instance.get();
    if (!store) return false;
    // The working list when the menus have read it, else what is stored, else a first run's.
    MissionDataListPtr missions = store->filterdMissionsData;
    if (!missions) missions = store->LoadMissions();
    if (!missions || missions->empty()) {
        missions = std::make_shared<MissionDataList>();
        for (int m = 1; m <= GlobalData::kMissionCount; ++m) {
            auto mission = std::make_shared<MissionData>();
            mission->ID = m;
            mission->levelsData = DataManager::GetLevelData(GlobalData::kLevelsPerMission);
            missions->push_back(std::move(mission));
        }
        DataManager::SetStartingLocks(*missions);
    }
    const auto mission = DataManager::FindMissionDataById(id.mission, missions);
    const auto level = mission ? mission->FindLevelDataById(id.level) : nullptr;
    if (!mission || !level || (!mission->isLocked && !level->isLocked)) return false;
    for (const auto& m : *missions) {
        if (!m || m->ID > id.mission) continue;
        m->isLocked = false;
        for (const auto& l : m->levelsData)
            if (l && (m->ID < id.mission || l->ID <= id.level)) l->isLocked = false;
    }
    if (store->serilizationMethod == SerilizationMethod::SETTINGS_STORE)
        DataManager::saveAllToSettingsStore = true;
    store->SaveMissions(missions);
    return true;
}

bool open_by_menus(engine::World& world, LevelId id, std::string& error) {
    const std::string where = "mission " + std::to_string(id.mission) + " level " + std::to_string(id.level);
    if (world.active_scene_name().empty() && !world.has_pending_load() && !world.load_scene("Logo")) {
        error = "the scene \"Logo\" cannot be loaded";
        return false;
    }
    auto playing = [&] {
        const GameManager* gm = GameManager::instance.get();
        return !world.has_pending_load() && world.active_scene_name() == kInLevelScene && gm &&
               gm->isRunning && GlobalData::g_CurrentMission == id.mission &&
               GlobalData::g_CurrentLevel == id.level;
    };
    if (playing()) return true;

    const std::string mission_button = "Mission-" + two_digits(id.mission);
    const std::string level_button = "Level-" + std::to_string(id.level);
    const double start = world.time().unscaled_time;
    std::string scene;
    double since = start;  // the screen opened or the last tap went
    std::string last_tap;
    double last_tap_at = -1e9;
    std::string why;  // why the control looked for last was not there
    bool unlock_checked = false;
    // What lifts the finger (or lets go of the key) the frame after it went down.
    engine::WindowEvent release;
    bool releasing = false;

    auto send = [&](engine::WindowEventType type, glm::vec2 at) {
        engine::WindowEvent e;
        e.type = type;
        e.id = kFinger;
        e.position = at;
        feed_window_event(world, e);
        return e;
    };
    auto locate = [&](const std::string& name, glm::vec2& at) {
        auto* ui = world.get_system<engine::UiSystem>();
        if (!ui) {
            why = "no interface";
            return false;
        }
        std::string reason;
        const std::optional<glm::vec2> found = engine::locate_control(world, name, ui->screen_size(), reason);
        if (!found) {
            why = "\"" + name + "\": " + reason;
            return false;
        }
        at = *found;
        return true;
    };
    auto tap = [&](const std::string& name, double now) {
        if (name == last_tap && now - last_tap_at < kRetry) return true;  // give it time
        glm::vec2 at;
        if (!locate(name, at)) return false;
        engine::log_info("autoplay: tap \"" + name + "\" in " + scene);
        release = send(engine::WindowEventType::finger_down, at);
        release.type = engine::WindowEventType::finger_up;
        releasing = true;
        last_tap = name;
        last_tap_at = since = now;
        return true;
    };
    auto back_key = [&](double now) {
        engine::WindowEvent e;
        e.type = engine::WindowEventType::key_down;
        e.key = engine::WindowKey::escape;
        feed_window_event(world, e);
        release = e;
        release.type = engine::WindowEventType::key_up;
        releasing = true;
        last_tap = "the back key";
        last_tap_at = since = now;
    };
    // Taps `name` when it shows; else turns the slider's page towards the one that holds it.
    auto choose = [&](const std::string& name, double now) {
        const ScrollSlider* slider = world.find_component<ScrollSlider>();
        if (slider && slider->isLerping) return;
        if (tap(name, now) || !slider) return;
        const int page = page_of(*slider, name);
        if (page < 0) {
            why = "\"" + name + "\" is on none of the pages";
            return;
        }
        if (page != slider->currentGroupIndex)
            tap(page > slider->currentGroupIndex ? "NextButton" : "PreviousButton", now);
    };

    for (;;) {
        if (world.quit_requested()) {
            error = where + " not reached by the menus: the game quit on the way";
            return false;
        }
        const double now = world.time().unscaled_time;
        if (now - start > kMenuLimit) {
            error = where + " not reached by the menus in " + std::to_string(static_cast<int>(kMenuLimit)) +
                    " s: stuck in \"" + scene + "\"" + (last_tap.empty() ? "" : ", last tap " + last_tap) +
                    (why.empty() ? "" : ", " + why);
            return false;
        }
        if (releasing) {
            releasing = false;
            feed_window_event(world, release);
        } else if (!world.has_pending_load()) {
            if (world.active_scene_name() != scene) {
                scene = world.active_scene_name();
                since = now;
            }
            if (playing()) return true;
            // The menus refuse a locked level: open the way there first (once the store is up).
            if (!unlock_checked && DataManager::instance && scene != "Logo") {
                unlock_checked = true;
                if (unlock_up_to(id)) engine::log_info("autoplay: progress unlocked up to " + where);
            }
            if (now - since >= kSettle) {
                if (world.find("TestAdClose") && tap("TestAdClose", now)) {
                    // An ad over the game is closed first, once it offers its close button.
                } else if (scene == "Logo") {
                    // It moves on to the main menu by itself.
                } else if (scene == "Main") {
                    tap("PlayButton", now);
                } else if (scene == "Missions") {
                    choose(mission_button, now);
                } else if (scene == "Levels") {
                    const Mission* shown_mission = Mission::selectedMission.get();
                    if (shown_mission && shown_mission->ID != id.mission)
                        tap("BackButton", now);
                    else
                        choose(level_button, now);
                } else if (scene == kInLevelScene) {
                    // On by the win dialog's "Next" where it leads to the level wanted (or to the
                    // table, after its last level); else out by the pause panel.
                    const bool won = shown(world, "WinDialogTitle");
                    const LevelId here{GlobalData::g_CurrentMission, GlobalData::g_CurrentLevel};
                    const bool table_end =
                        TableLevel::selectedLevel &&
                        TableLevel::selectedLevel->ID == static_cast<int>(LevelsTable::levels.size());
                    const bool next_leads = won && (table_end || next_level(here) == id);
                    if (!(next_leads && tap("WinNextButton", now)) && !tap("PauseLevelsButton", now) &&
                        !tap("PauseButton", now) && !(won && tap("WinNextButton", now)))
                        back_key(now);
                } else {
                    back_key(now);  // another screen: back to the main menu
                }
            }
        }
        world.step_frame(kFrame);
    }
}

}  // namespace autoplay
