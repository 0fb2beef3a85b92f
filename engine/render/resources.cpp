// Handle bookkeeping shared by both renderers, PNG writing, and the small shared entry points.
#if DEADEYE_ZLIB
#include <zlib.h>

#include <cstdio>
#include <memory>
#else
#include <stb_image_write.h>  // builds without zlib (the browser's)
#endif

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {

// Stored rows run top first while y counts up from the bottom, so the row is flipped: with height
// 4, y = 0 reads stored row 3. A position outside the image, or a buffer shorter than its stated
// size, gives all zeros instead of a read past the end.
glm::u8vec4 PixelImage::at(int x, int y) const {
    // No x can satisfy 0 <= x < width when width is zero or negative, and the same holds for y, so
    // the casts to size_t only ever see positive sizes.
    if (x < 0 || y < 0 || x >= width || y >= height ||
        rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return glm::u8vec4(0);
    const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

#if DEADEYE_ZLIB
namespace {

// PNG integers are big-endian: 0x01020304 is appended as 01 02 03 04, whatever the host's byte
// order.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// The array reference makes the compiler insist on a five-char literal, four letters plus the
// terminator that type + 4 leaves out.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::uint8_t* data,
               std::size_t n) {
    put_u32(out, static_cast<std::uint32_t>(n));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (n) out.insert(out.end(), data, data + n);
    // The checksum covers the type and the data but not the length, which is why the offset is
    // taken after the length has been written.
    const uLong crc = crc32(0L, out.data() + at, static_cast<uInt>(n + 4));
    put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool write_png(const std::string& path, const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0 || path.empty()) {
        log_error("write_png: nothing to write to '" + path + "' (" + std::to_string(width) + " x " +
                  std::to_string(height) + ")");
        return false;
    }
    // Each row filtered by its left neighbour and run-length deflated: screenshots are flat
    // colour and gradients, and this is ten times faster than a general search at a similar size.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    // The sum is done in double so it cannot wrap, and the limit keeps the filtered size within
    // zlib's 32-bit input count. 30000 x 30000 needs 120001 * 30000 bytes, about 3.6e9, and is
    // refused.
    if (static_cast<double>(stride + 1) * height > 0x7fffffff) {
        log_error("write_png: " + std::to_string(width) + " x " + std::to_string(height) +
                  " is too large to write");
        return false;
    }
    // One extra byte per row holds that row's filter type.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * (stride + 1));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = rgba + static_cast<std::size_t>(y) * stride;
        std::uint8_t* o = rows.data() + static_cast<std::size_t>(y) * (stride + 1);
        *o++ = 1;  // filter: sub
        // The first pixel has no left neighbour, which the filter counts as zero, so its bytes are
        // copied as they are.
        for (std::size_t i = 0; i < 4 && i < stride; ++i) o[i] = in[i];
        // Each byte is compared with the same channel one pixel back, modulo 256: 10 after 250
        // stores 16, and a reader gets 16 + 250 = 266, which wraps to 10.
        for (std::size_t i = 4; i < stride; ++i) o[i] = static_cast<std::uint8_t>(in[i] - in[i - 4]);
    }
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) {
        log_error("write_png: cannot start compressing '" + path + "'");
        return false;
    }
    // A buffer of deflateBound's size is what lets the single Z_FINISH call below complete; the
    // bound depends on the settings, so it is asked for after deflateInit2.
    std::vector<std::uint8_t> packed(deflateBound(&z, static_cast<uLong>(rows.size())));
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    const int status = deflate(&z, Z_FINISH);
    // The length is taken from the stream before deflateEnd, and deflateEnd runs before the status
    // test so that the failure path releases the stream too.
    packed.resize(z.total_out);
    deflateEnd(&z);
    if (status != Z_STREAM_END) {
        log_error("write_png: cannot compress '" + path + "'");
        return false;
    }

    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The overhead is 57 bytes: 8 of signature, 12 for each of the three chunks and 13 of header.
    file.reserve(packed.size() + 64);
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    put_chunk(file, "IHDR", header.data(), header.size());
    put_chunk(file, "IDAT", packed.data(), packed.size());
    put_chunk(file, "IEND", nullptr, 0);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    // The pointer closes the file if the write fails. On success release() gives up ownership
    // first, so the file is closed once and an error in flushing the last buffered bytes is still
    // reported.
    if (!f || std::fwrite(file.data(), 1, file.size(), f.get()) != file.size() ||
        std::fclose(f.release()) != 0) {
        log_error("write_png: cannot write '" + path + "'");
        return false;
    }
    return true;
}
#else
bool write_png(const std::string& path, const std::uint8_t* rgba, int width, int height) {
    if (!rgba || width <= 0 || height <= 0 || path.empty()) {
        log_error("write_png: nothing to write to '" + path + "' (" + std::to_string(width) + " x " +
                  std::to_string(height) + ")");
        return false;
    }
    if (!stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4)) {
        log_error("write_png: cannot write '" + path + "'");
        return false;
    }
    return true;
}
#endif

// Negative sizes are clamped to zero here so that the product cannot turn into a huge unsigned
// number; they pass this test and are then refused by the overload that takes a pointer.
bool write_png(const std::string& path, const PixelImage& image) {
    if (image.rgba.size() <
        static_cast<std::size_t>(std::max(image.width, 0)) * std::max(image.height, 0) * 4) {
        log_error("write_png: the image holds fewer pixels than its size says");
        return false;
    }
    return write_png(path, image.rgba.empty() ? nullptr : image.rgba.data(), image.width, image.height);
}

glm::vec2 Renderer::measure_text(std::string_view text, float font_size, bool rich, bool bold) const {
    UiText t;
    t.text = std::string(text);
    t.font_size = font_size;
    t.rich = rich;
    t.bold = bold;
    return measure_text(t);
}

namespace render_detail {

MeshId add_mesh(Resources& res, const MeshRecord& rec) {
    const auto [index, generation] = res.meshes.add(rec);
    return MeshId{index, generation};
}

// The name and size are copied first because the record is moved into the pool. A named texture
// also becomes a sprite covering its full size, and a later texture of the same name takes over
// that entry.
TextureId add_texture(Resources& res, TextureRecord rec) {
    const std::string name = rec.name;
    const int w = rec.width, h = rec.height;
    const auto [index, generation] = res.textures.add(std::move(rec));
    const TextureId id{index, generation};
    if (!name.empty()) {
        res.sprites[name] = SpriteRef{id, {0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)}, 0.0f};
        res.warned_sprites.erase(name);
    }
    return id;
}

// On success the record has left the pool and belongs to the caller through out. An id that finds
// no texture, or a built-in one, returns false and leaves out untouched.
bool take_texture(Resources& res, TextureId id, const char* who, TextureRecord& out) {
    const TextureRecord* rec = res.texture(id);
    if (!rec) return false;
    if (rec->builtin) {
        log_warning(std::string(who) + ": the built-in sprite sheet is not destroyed");
        return false;
    }
    res.textures.remove(id.index, id.generation, out);
    if (!out.name.empty()) {
        const auto it = res.sprites.find(out.name);
        // The name may have passed to a newer texture since. If A and then B were both added as
        // "hero", removing A must leave the sprite that points at B.
        if (it != res.sprites.end() && it->second.texture == id) res.sprites.erase(it);
    }
    return true;
}

}  // namespace render_detail
}  // namespace engine
