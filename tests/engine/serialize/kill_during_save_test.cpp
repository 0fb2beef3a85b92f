// A save killed at any moment (SIGKILL, no chance to clean up) leaves the previous progress or
// the new one, never less: for both progress-file forms and for the settings store. A writer is
// forked per try and killed at a seeded random moment inside its save; the parent then starts
// the way the game does (removes stale temporaries, loads) and checks what it finds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "engine/serialize/serialize.h"
#include "engine/settings/settings.h"

namespace {

namespace fs = std::filesystem;
using engine::RecordList;

constexpr int kTriesPerForm = 100;
constexpr int kLevels = 200;  // four missions of fifty, as the game keeps them

// Progress after `wins` won levels: each won level unlocked with its stars and best score.
RecordList progress(int wins) {
    RecordList missions;
    for (int m = 0; m < 4; ++m) {
        RecordList levels;
        for (int l = 0; l < kLevels / 4; ++l) {
            const int index = m * (kLevels / 4) + l;
            engine::Record level{"LevelData", {}};
            level.add("ID", l + 1).add("isLocked", index > wins).add("starsNumber", index < wins ? 3 : 0);
            level.add("bestScore", index < wins ? 100.0f + index : 0.0f);
            levels.push_back(level);
        }
        engine::Record mission{"MissionData", {}};
        mission.add("ID", m + 1).add("isLocked", m > wins / (kLevels / 4)).add("levelsData", levels);
        missions.push_back(mission);
    }
    return missions;
}

void store_progress(engine::SettingsStore& store, int wins) {
    for (int i = 0; i < kLevels; ++i) {
        store.set_int("level" + std::to_string(i) + "_stars", i < wins ? 3 : 0);
        store.set_float("level" + std::to_string(i) + "_best", i < wins ? 100.0f + i : 0.0f);
    }
    store.set_int("wins", wins);
}

// Wins as stored, or -1 when the rows disagree with each other (a torn save).
int stored_wins(engine::SettingsStore& store) {
    const int wins = store.get_int("wins", -1);
    for (int i = 0; i < kLevels; ++i) {
        if (store.get_int("level" + std::to_string(i) + "_stars", -1) != (i < wins ? 3 : 0)) return -1;
        if (store.get_float("level" + std::to_string(i) + "_best", -1.0f) != (i < wins ? 100.0f + i : 0.0f))
            return -1;
    }
    return wins;
}

struct Form {
    const char* name;
    std::string file;
    std::function<void(const std::string&, int)> save;  // runs in the child
    std::function<int(const std::string&)> load;        // wins found at the next start, -1 torn
};

std::vector<Form> forms() {
    auto file_load = [](RecordList (*load)(const std::string&)) {
        return [load](const std::string& path) {
            const RecordList got = load(path);
            for (int wins = 0; wins <= kLevels; ++wins)
                if (engine::identical(got, progress(wins))) return wins;
            return -1;
        };
    };
    return {
        {"binary", "ui_kit.bin", [](const std::string& p, int w) { engine::save_binary(p, progress(w)); },
         file_load(&engine::load_binary)},
        {"xml", "ui_kit.xml", [](const std::string& p, int w) { engine::save_xml(p, progress(w)); },
         file_load(&engine::load_xml)},
        {"settings store", "settings.db",
         [](const std::string& p, int w) {
             engine::SettingsStore store;
             store.open(p);
             store_progress(store, w);
             store.flush();
         },
         [](const std::string& p) {
             engine::SettingsStore store;
             if (!store.open(p)) return -2;
             return stored_wins(store);
         }},
    };
}

double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

TEST(KillDuringSave, TheNextStartFindsTheOldOrTheNewProgressNeverLess) {
    engine::set_log_console(false);
    std::string pattern = (fs::temp_directory_path() / "kill-save-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    std::mt19937 random(20261225);
    int total_old = 0, total_new = 0, total_temporaries = 0;

    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        const std::string path = (dir / form.file).string();
        form.save(path, 0);
        // How long a save takes here, forked and all, to spread the kills over it.
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) {
            const pid_t child = fork();
            if (child == 0) {
                form.save(path, 0);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
        }
        const double save_time = seconds_since(t0) / 5;

        int wins = 0, found_old = 0, found_new = 0;
        for (int attempt = 0; attempt < kTriesPerForm; ++attempt) {
            const int next = wins + 1;
            std::uniform_real_distribution<double> when(0.0, save_time * 1.2);
            const double kill_after = when(random);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                form.save(path, next);
                _exit(0);
            }
            std::this_thread::sleep_for(std::chrono::duration<double>(kill_after));
            ::kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);

            // The next start: stale temporaries go first, then the progress is read.
            total_temporaries += engine::remove_stale_temporaries(dir.string());
            const int found = form.load(path);
            ASSERT_TRUE(found == wins || found == next)
                << "try " << attempt << ": killed after " << kill_after * 1e3 << " ms, found " << found
                << " wins, expected " << wins << " or " << next;
            (found == wins ? found_old : found_new) += 1;
            wins = found;
        }
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        std::printf("kill during save, %s: %d kills, %d found the old progress, %d the new (save %.2f ms)\n",
                    form.name, kTriesPerForm, found_old, found_new, save_time * 1e3);
        total_old += found_old;
        total_new += found_new;
    }
    std::printf("kill during save: %d kills, %d old, %d new, %d stale temporaries removed\n",
                3 * kTriesPerForm, total_old, total_new, total_temporaries);
    // The kills must land on both sides of the rename now and then, or the test proves little.
    EXPECT_GT(total_old, 0);
    EXPECT_GT(total_new, 0);
    fs::remove_all(dir);
}

}  // namespace
