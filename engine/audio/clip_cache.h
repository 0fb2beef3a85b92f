// Module-private: the data-folder cache of synthesised clips (layout in clip_cache.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/audio/audio.h"

namespace engine::clip_cache {

/// Key of a clip rendered from `recipe_text` at `sample_rate` by this build's synthesis.
std::uint64_t key_of(std::string_view recipe_text, int sample_rate);
/// The cache file of recipe `name` at `sample_rate` in `folder`.
std::filesystem::path path_of(const std::filesystem::path& folder, std::string_view name, int sample_rate);
/// The cached clip when the file holds exactly this key, intact; else null (a damaged file is
/// logged as info).
AudioClip read(const std::filesystem::path& file, std::string_view name, std::uint64_t key, int sample_rate);
/// Keeps the clip under `key`. False (logged) when it cannot be written.
bool write(const std::filesystem::path& file, const AudioClipData& clip, std::uint64_t key);

}  // namespace engine::clip_cache
