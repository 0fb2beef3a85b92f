// Writes arbitrary bytes as the settings database file and opens it the way the game does,
// then reads, writes and flushes. Refusing the file is fine (the store then works in memory);
// a refused file must be left byte for byte as it was. Crashes, leaks and undefined behaviour
// are findings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log.h"
#include "engine/settings/settings.h"

namespace {

std::string folder() {
    static const std::string dir = [] {
        std::string pattern = "/tmp/settings-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::set_log_console(false), true);
    (void)quiet;
    const std::string path = folder() + "/settings.db";
    for (const char* extra : {"", "-wal", "-shm", "-journal"}) ::unlink((path + extra).c_str());
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(path, std::ios::binary) << bytes;

    engine::SettingsStore store;
    if (!store.open(path)) {
        if (read_all(path) != bytes) std::abort();  // refused: left as it was
        return 0;
    }
    (void)store.get_int("level1_stars");
    (void)store.get_float("volume");
    (void)store.get_string("name");
    store.set_int("level1_stars", 3);
    store.set_string("name", std::string("\0x", 2));
    store.flush();
    if (store.get_int("level1_stars") != 3) std::abort();
    store.close();
    return 0;
}
