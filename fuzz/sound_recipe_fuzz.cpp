// Feeds arbitrary bytes to the sound-recipe reader and synthesiser, at the lowest rate it
// takes (a recipe may ask for a minute of sound). A clip it makes must hold finite samples.
// Crashes, exceptions and undefined behaviour are findings.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::set_log_console(false), true);
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    engine::AudioClip clip = engine::synthesise_recipe(text, "fuzz.json", 8000, &error);
    if (!clip) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (float s : clip->samples)
        if (!std::isfinite(s)) std::abort();
    return 0;
}
