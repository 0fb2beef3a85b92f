// FNV-1a, 64 bit: the checksum and key of the cache files the engine writes. It tells a damaged
// or stale file from a good one; it is no defence against a file made to pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

struct Fnv1a {
    std::uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= p[i];
            h *= 0x100000001b3ull;
        }
    }
};

/// The hash of `bytes` continued from `h` (the empty hash by default).
inline std::uint64_t fnv1a(std::string_view bytes, std::uint64_t h = Fnv1a{}.h) {
    Fnv1a f{h};
    f.bytes(bytes.data(), bytes.size());
    return f.h;
}

}  // namespace engine
