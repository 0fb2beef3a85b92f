// A temporary content folder and data folder for progress tests, a mission screen scene built
// from a short description, and helpers to look at what reached storage.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/settings/settings.h"
#include "game_data/GlobalData.h"
#include "progress/DataManager.h"
#include "progress/MissionData.h"
#include "progress/ProgressTypes.h"
#include "selection/Mission.h"
#include "selection/SelectionKeeper.h"
#include "selection/TableLevel.h"

namespace progress_test {

namespace fs = std::filesystem;

/// Answers the store's callback; counts the calls.
class CallbackProbe final : public engine::Behaviour {
public:
    static inline int calls = 0;
    void OnInitGameDataFinish() { ++calls; }
};

inline void register_test_types() {
    register_selection_types();
    register_progress_types();
    engine::TypeBuilder<CallbackProbe>("CallbackProbe")
        .message("OnInitGameDataFinish", &CallbackProbe::OnInitGameDataFinish);
}

/// A mission object of the scene: name "Mission-0<id>", tag "Mission", `levels` levels.
struct MissionObject {
    int id = 1;
    int levels = 1;
    bool withMission = true;
    bool withLevels = true;
};

/// The mission screen: a store with the given method, the missions (in this file order), an
/// untagged decoy and the callback holder "Screen".
inline std::string missions_scene(int method, const std::vector<MissionObject>& missions) {
    std::string out = R"({"objects": [{"name": "DataManager", "components": [{"type": "DataManager", )"
                      R"("serilizationMethod": )" +
                      std::to_string(method) + "}]},\n";
    for (const MissionObject& m : missions) {
        std::string components;
        if (m.withMission) components += R"({"type": "Mission", "ID": )" + std::to_string(m.id) + "}";
        if (m.withLevels) {
            if (!components.empty()) components += ", ";
            components += R"({"type": "LevelsManager", "levels": [)";
            for (int l = 0; l < m.levels; ++l)
                components += std::string(l ? ", " : "") + R"({"sceneName": "L"})";
            components += "]}";
        }
        out += R"(  {"name": "Mission-0)" + std::to_string(m.id) + R"(", "tag": "Mission", "components": [)" +
               components + "]},\n";
    }
    out += R"(  {"name": "Decoy", "components": [{"type": "LevelsManager"}]},
  {"name": "Screen", "components": [{"type": "CallbackProbe"}]}]})";
    return out;
}

/// "1o(o0 L0) 2L(o3 L0)": mission ID, open or Locked, then each level's lock and stars.
inline std::string describe(const MissionDataListPtr& missions) {
    if (!missions) return "null";
    std::string out;
    for (const auto& m : *missions) {
        if (!out.empty()) out += ' ';
        out += std::to_string(m->ID) + (m->isLocked ? "L(" : "o(");
        for (std::size_t i = 0; i < m->levelsData.size(); ++i) {
            const LevelData& l = *m->levelsData[i];
            if (i) out += ' ';
            out += (l.isLocked ? "L" : "o") + std::to_string(static_cast<int>(l.starsNumber));
        }
        out += ')';
    }
    return out;
}

inline std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Every integer key of a settings database file, read straight from the file.
inline std::map<std::string, long long> stored_ints(const fs::path& db_path) {
    std::map<std::string, long long> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM settings", -1, &stmt, nullptr) == SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
            out[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] = sqlite3_column_int64(stmt, 1);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

/// Temp content and data folders; a world on that content; a fresh run on demand.
struct ProgressFixture : ::testing::Test {
    void SetUp() override {
        engine::set_log_console(false);
        register_test_types();
        std::string pattern = (fs::temp_directory_path() / "deadeye-progress-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        content = root / "content";
        data = root / "data";
        fs::create_directories(content / "scenes");
        fs::create_directories(content / "templates");
        engine::set_data_folder(data);
        new_run();
    }
    void TearDown() override {
        world.reset();
        library.reset();
        engine::close_shared_settings();
        fs::remove_all(root);
    }

    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((content / relative).parent_path());
        std::ofstream(content / relative, std::ios::binary) << text;
    }
    /// Everything a new process would start with: a new world, the store reopened, no choice.
    void new_run() {
        world.reset();
        engine::close_shared_settings();
        library = std::make_unique<engine::ContentLibrary>(content);
        world = std::make_unique<engine::World>();
        world->set_content(library.get());
        install_selection_keeper(*world);
        // The layers these tests use, reset as the runtime resets them.
        reset_game_data_state();
        reset_progress_state();
        reset_selection_state();
        CallbackProbe::calls = 0;
    }
    /// Writes and loads the mission screen, then initialises the store as the screen does.
    DataManager& enter_missions(int method, const std::vector<MissionObject>& missions) {
        write("scenes/Missions.json", missions_scene(method, missions));
        library = std::make_unique<engine::ContentLibrary>(content);  // re-index the new file
        world->set_content(library.get());
        EXPECT_TRUE(world->load_scene("Missions"));
        DataManager& dm = *DataManager::instance;
        dm.InitGameData(world->find("Screen"), "OnInitGameDataFinish");
        return dm;
    }
    fs::path settings_db() const { return data / "settings.db"; }

    fs::path root, content, data;
    std::unique_ptr<engine::ContentLibrary> library;
    std::unique_ptr<engine::World> world;
};

}  // namespace progress_test
