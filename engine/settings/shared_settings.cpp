// The shared settings store. It is allocated once and never freed: destroying it at exit would
// race the destruction of the log it reports to, and every writer flushes anyway.

#include "engine/core/core.h"
#include "engine/settings/settings.h"

namespace engine {
namespace {

struct Shared {
    SettingsStore store;
    std::string opened_path;  // the file last tried, whether or not it opened
};

Shared& shared() {
    static Shared* s = new Shared();
    return *s;
}

}  // namespace

SettingsStore& shared_settings() {
    Shared& s = shared();
    const std::string path = (data_folder() / "settings.db").string();
    if (path != s.opened_path) {
        s.opened_path = path;
        s.store.open(path);
    }
    return s.store;
}

void close_shared_settings() {
    Shared& s = shared();
    s.store.close();
    s.opened_path.clear();
}

}  // namespace engine
