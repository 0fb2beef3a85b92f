// Cost of the settings store's writes after a level (five keys and one synced commit) and of a
// read that goes to the database.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "engine/core/log.h"
#include "engine/settings/settings.h"

namespace {

namespace fs = std::filesystem;

// Puts the database in a fresh folder next to the build's other temporary files.
struct TempStore {
    fs::path dir;
    engine::SettingsStore store;

    TempStore() {
        engine::set_log_console(false);
        std::string pattern = (fs::temp_directory_path() / "settings-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        dir = pattern;
        if (!store.open((dir / "settings.db").string())) std::abort();
    }
    ~TempStore() {
        store.close();
        fs::remove_all(dir);
    }
};

void BM_FlushFiveKeys(benchmark::State& state) {
    TempStore t;
    int stars = 0;
    for (auto _ : state) {
        ++stars;
        t.store.set_int("Mission2_isLocked", 0);
        t.store.set_int("Mission3_isLocked", stars & 1);
        t.store.set_int("Mission2_Level50_isLocked", 0);
        t.store.set_int("Mission2_Level50_starsNumber", stars % 4);
        t.store.set_int("Mission2_Level51_isLocked", 0);
        if (!t.store.flush()) state.SkipWithError("flush failed");
    }
}
BENCHMARK(BM_FlushFiveKeys)->Unit(benchmark::kMicrosecond);

void BM_GetIntFromDatabase(benchmark::State& state) {
    TempStore t;
    for (int m = 1; m <= 4; ++m) {
        for (int l = 1; l <= 50; ++l) {
            t.store.set_int("Mission" + std::to_string(m) + "_Level" + std::to_string(l) + "_starsNumber",
                            l % 4);
        }
    }
    t.store.flush();
    int sum = 0;
    for (auto _ : state) {
        sum += t.store.get_int("Mission3_Level25_starsNumber");
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GetIntFromDatabase);

}  // namespace
