// Feeds arbitrary bytes to the input-script reader. A script it accepts must have events in
// time order with finite times and positions; crashes, exceptions and undefined behaviour
// (float casts included) are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/core/log.h"
#include "engine/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::set_log_console(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto script = engine::ScriptedInput::parse(text, "fuzz.json", &error);
    if (!script) {
        if (error.empty()) std::abort();
        return 0;
    }
    double last = 0.0;
    script->feed_until(1e18, [&](const engine::ScriptedEvent& e) {
        if (!std::isfinite(e.time) || e.time < last) std::abort();
        if (!std::isfinite(e.event.position.x) || !std::isfinite(e.event.position.y)) std::abort();
        last = e.time;
    });
    return 0;
}
