// Feeds arbitrary bytes to the navigation-cache reader, as they are and once more with the
// checksum it expects appended, so mutations reach the tile checks instead of stopping at the
// checksum. A blob it accepts goes to Detour, which must then answer queries without reading
// outside its tiles. Crashes, exceptions and undefined behaviour are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/log.h"
#include "engine/navigation/nav_detail.h"

namespace {

std::uint64_t fnv(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void check(std::span<const std::uint8_t> bytes) {
    std::string error;
    engine::nav_detail::BuiltMesh built = engine::nav_detail::read_blob(bytes, error);
    if (!built.mesh) {
        if (error.empty()) std::abort();
        return;
    }
    auto query = engine::nav_detail::make_query(built.mesh.get(), 256);
    if (!query) return;
    dtQueryFilter filter;
    const float centre[3] = {0, 0, 0};
    // A wide box, bounded the way every query of the game's is.
    const glm::vec3 extents = engine::nav_detail::bounded_extents(*query, glm::vec3(1000.0f));
    dtPolyRef ref = 0;
    float nearest[3];
    query->findNearestPoly(centre, &extents.x, &filter, &ref, nearest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (engine::set_log_console(false), true);
    (void)quiet;
    check({data, size});
    std::vector<std::uint8_t> sealed(data, data + size);
    const std::uint64_t sum = fnv(data, size);
    for (int shift = 0; shift < 64; shift += 8) sealed.push_back(static_cast<std::uint8_t>(sum >> shift));
    check(sealed);
    return 0;
}
