/*
 * Plays the levels a command asks for and turns the outcome into output and an exit code. `run`
 * builds a runtime without sound, lets an Autoplayer drive its world to the end, then prints from
 * the results and counters the bot gathered. The report or its summary goes to standard output,
 * failures and shot counters to standard error. The code is 2 when the bot cannot begin, stops
 * early or the report cannot be written, 1 when a level was not won or none was played, else 0.
 */
#include "app/autoplay/Run.h"

#include <fstream>
#include <iostream>

#include "app/autoplay/Menus.h"
#include "app/runtime/runtime.h"
#include "level/StartLevel.h"

namespace autoplay {

bool open_by_start_level(engine::World& world, LevelId id, std::string& error) {
    return StartLevel(world, id.mission, id.level, /*unlock_all=*/true, error);
}

// Reads word by word, dropping the rest of each line that does not match, so `key` is a line's
// first word. Gives 0 where the file or the entry is absent.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        std::getline(status, key);
    }
    return 0;
}

int run(const Command& command) {
    // Seeded before the runtime is built, so draws made during its start-up follow the seed too.
    engine::random_seed(command.seed);
    // The game's debug log stays out of the report's way (--log-file still gets it all).
    engine::set_log_console(false);
    RuntimeDef runtime;
    runtime.screen_size = command.screen;
    runtime.audio = false;  // nobody listens to a headless run
    GameRuntime rt(runtime);
    Options options = command.options;
    if (!options.open_level) options.open_level = open_by_menus;
    Autoplayer bot(rt.world(), options);
    std::string error;
    if (!bot.begin(error)) {
        std::cerr << "deadeye: --autoplay: " << error << "\n";
        return 2;
    }
    const bool soak = options.soak_seconds > 0.0f;
    // Both stay 0 if a soak ends before frame 3600 (3600 x 1/60 s = 60 s).
    long rss_start = 0;
    std::size_t objects_start = 0;
    std::int64_t frames = 0;
    const double wall = bot.run(1.0f / 60.0f, [&] {
        // The soak's first measure: once the level has been played a minute.
        if (soak && ++frames == 3600) {
            rss_start = resident_kb();
            objects_start = rt.world().object_count();
        }
    });
    if (!bot.error().empty()) std::cerr << "deadeye: --autoplay: " << bot.error() << "\n";

    const std::string report = report_csv(bot.results(), wall);
    if (command.report_file.empty()) {
        std::cout << report;
    } else {
        std::ofstream out(command.report_file, std::ios::binary);
        out << report;
        // Also catches a failed open, since the write then leaves the stream failed.
        if (!out) {
            std::cerr << "deadeye: --autoplay: cannot write the report to " << command.report_file << "\n";
            return 2;
        }
        // Relies on report_csv writing "summary:"; without it rfind gives npos and substr throws.
        std::cout << report.substr(report.rfind("summary:"));
    }
    const ShotStats& st = bot.stats();
    std::cerr << "autoplay: " << st.shots << " shots, " << st.confirmed_head << " on a named head, "
              << st.confirmed_body << " on a named body part (" << st.confirmed_off_path
              << " named only off the flown aim, by up to " << st.worst_offset << " degrees), "
              << st.unconfirmed << " let go unconfirmed\n";
    if (soak)
        std::cout << "soak: simulated " << rt.world().time().time << " s; resident " << rss_start
                  << " kB after 60 s, " << resident_kb() << " kB at the end; objects alive " << objects_start
                  << " after 60 s, " << rt.world().object_count() << " at the end\n";
    if (!bot.error().empty()) return 2;
    bool all_won = true;
    for (const LevelResult& r : bot.results())
        if (!r.won) {
            all_won = false;
            // The free half rounds down: 5 given prints 2.
            std::cerr << "autoplay: mission " << r.id.mission << " level " << r.id.level
                      << " was not won within its arrows (" << r.arrows_used << " used of " << r.arrows_given
                      << " and the free " << r.arrows_given / 2 << ")\n";
        }
    if (!all_won) return 1;
    // With no results the loop leaves `all_won` true, hence this check.
    return bot.results().empty() ? 1 : 0;
}

}  // namespace autoplay
