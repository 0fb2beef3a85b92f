// Synthesised clips kept in the data folder, so a run after the first reads its music instead of
// rendering it (the two music recipes take about 200 ms to render here, most of a level load).
//
// One file a recipe and rate: "<folder>/<name>-<rate>.bin". Layout (little-endian):
//   u32 magic "DESC", u32 format version, u64 key (FNV-1a of the recipe text, the rate and the
//   renderer's version), i32 sample rate, i32 channels, u32 made to loop, u32 reserved,
//   i64 frames, f32 samples (frames x channels), u64 FNV-1a checksum of everything before it.
//
// The key says whether the file was made from this recipe by this renderer; the checksum catches a
// damaged file. A file that fails either, or whose sizes disagree, is ignored and written anew:
// a cache is never trusted. Writes go to a temporary file renamed over the old one.
#include "engine/audio/clip_cache.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <system_error>

#include "engine/audio/audio.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"

namespace engine::clip_cache {
namespace {

static_assert(std::endian::native == std::endian::little, "clip caches are written little-endian");

constexpr std::uint32_t magic = 'D' | ('E' << 8) | ('S' << 16) | ('C' << 24);
constexpr std::uint32_t format_version = 1;
constexpr std::uint32_t renderer_version = 1;       // bump when synthesis changes its output
constexpr std::int64_t max_frames = 60LL * 192000;  // the longest recipe at the highest rate

#pragma pack(push, 1)
struct Header {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint64_t key;
    std::int32_t sample_rate;
    std::int32_t channels;
    std::uint32_t loop;
    std::uint32_t reserved;
    std::int64_t frames;
};
#pragma pack(pop)

}  // namespace

std::uint64_t key_of(std::string_view recipe_text, int sample_rate) {
    Fnv1a f;
    f.bytes(recipe_text.data(), recipe_text.size());
    f.bytes(&sample_rate, sizeof sample_rate);
    f.bytes(&renderer_version, sizeof renderer_version);
    return f.h;
}

std::filesystem::path path_of(const std::filesystem::path& folder, std::string_view name, int sample_rate) {
    return folder / (std::string(name) + "-" + std::to_string(sample_rate) + ".bin");
}

AudioClip read(const std::filesystem::path& file, std::string_view name, std::uint64_t key, int sample_rate) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec) return nullptr;  // not cached yet
    const auto fail = [&](const std::string& why) -> AudioClip {
        log_info("clip cache: " + file.string() + " " + why + "; synthesising anew");
        return nullptr;
    };
    if (size < sizeof(Header) + sizeof(std::uint64_t)) return fail("is too short");
    std::ifstream in(file, std::ios::binary);
    Header head{};
    if (!in.read(reinterpret_cast<char*>(&head), sizeof head)) return fail("cannot be read");
    if (head.magic != magic || head.version != format_version)
        return fail("is not a clip cache of this version");
    if (head.key != key || head.sample_rate != sample_rate) return nullptr;  // an older recipe: made anew
    if (head.channels < 1 || head.channels > 2 || head.frames < 1 || head.frames > max_frames)
        return fail("has bad sizes");
    const auto count = static_cast<std::size_t>(head.frames * head.channels);
    if (size != sizeof head + count * sizeof(float) + sizeof(std::uint64_t))
        return fail("has the wrong length");
    std::vector<float> samples(count);
    std::uint64_t stored = 0;
    if (!in.read(reinterpret_cast<char*>(samples.data()),
                 static_cast<std::streamsize>(count * sizeof(float))) ||
        !in.read(reinterpret_cast<char*>(&stored), sizeof stored))
        return fail("cannot be read");
    Fnv1a sum;
    sum.bytes(&head, sizeof head);
    sum.bytes(samples.data(), count * sizeof(float));
    if (sum.h != stored) return fail("is damaged");
    AudioClip clip = make_clip(std::string(name), head.sample_rate, head.channels, std::move(samples));
    if (clip) const_cast<AudioClipData&>(*clip).made_to_loop = head.loop != 0;
    return clip;
}

bool write(const std::filesystem::path& file, const AudioClipData& clip, std::uint64_t key) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    Header head{};
    head.magic = magic;
    head.version = format_version;
    head.key = key;
    head.sample_rate = clip.sample_rate;
    head.channels = clip.channels;
    head.loop = clip.made_to_loop ? 1u : 0u;
    head.frames = clip.frames();
    Fnv1a sum;
    sum.bytes(&head, sizeof head);
    sum.bytes(clip.samples.data(), clip.samples.size() * sizeof(float));
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(&head), sizeof head);
        out.write(reinterpret_cast<const char*>(clip.samples.data()),
                  static_cast<std::streamsize>(clip.samples.size() * sizeof(float)));
        out.write(reinterpret_cast<const char*>(&sum.h), sizeof sum.h);
        out.flush();
        if (!out) {
            log_warning("clip cache: cannot write " + temp.string() + "; the clip is not kept");
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        log_warning("clip cache: cannot replace " + file.string() + ": " + ec.message());
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace engine::clip_cache
