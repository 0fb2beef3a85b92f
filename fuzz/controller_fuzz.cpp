// Feeds arbitrary bytes to the animation-controller reader. It may refuse input only with
// errors naming the file; crashes, exceptions and undefined behaviour are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::set_log_console(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::ControllerLoad load = engine::parse_controller(text, "Fuzz.json");
    if (!load.asset && load.errors.empty()) std::abort();
    for (const auto& e : load.errors)
        if (e.file != "Fuzz.json" || e.message.empty()) std::abort();
    return 0;
}
