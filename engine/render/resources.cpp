// Handle bookkeeping shared by both renderers, PNG writing, and the small shared entry points.
#include <stb_image_write.h>

#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {

glm::u8vec4 PixelImage::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height ||
        rgba.size() < static_cast<std::size_t>(width) * height * 4)
        return glm::u8vec4(0);
    const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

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
        if (it != res.sprites.end() && it->second.texture == id) res.sprites.erase(it);
    }
    return true;
}

}  // namespace render_detail
}  // namespace engine
