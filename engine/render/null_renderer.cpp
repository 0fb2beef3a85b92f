// NullRenderer: the GL renderer's bookkeeping and frame planning without GL, so headless runs
// and tests see the same handles, text metrics and draw counts as the windowed game.
#include "engine/core/log.h"
#include "engine/render/render_internal.h"

namespace engine {

using namespace render_detail;

// Answers the renderer's calls from tables in memory. Creating a mesh or texture checks the input
// and stores a record of it without its pixels or vertices. A render runs the shared planner into
// the plan and stats held here, and the queries read back what the latest render left. The
// constructor must register the sprite sheet first, because the planner looks sprites up in the
// same tables.
struct NullRendererState {
    explicit NullRendererState(const RendererDef& def) : fonts(def) {}
    Resources res;
    FontCache fonts;
    FramePlan plan;
    RenderStats stats;
    glm::ivec2 target{0};
};

NullRenderer::NullRenderer(const RendererDef& def) : s_(std::make_unique<NullRendererState>(def)) {
    const SpriteSheet sheet = build_sprite_sheet(false);  // the layout is enough to count quads
    TextureRecord rec;
    rec.width = sheet.width;
    rec.height = sheet.height;
    rec.builtin = true;
    register_sheet(s_->res, sheet, add_texture(s_->res, rec));
}

NullRenderer::~NullRenderer() = default;

MeshId NullRenderer::create_mesh(const MeshData& data) {
    MeshRecord rec;
    if (!validate_mesh(data, "NullRenderer::create_mesh", rec)) return {};
    return add_mesh(s_->res, rec);
}

void NullRenderer::destroy_mesh(MeshId id) {
    MeshRecord rec;
    // The removed record lands in rec and is dropped, as there is no GPU object to release.
    s_->res.meshes.remove(id.index, id.generation, rec);
}

bool NullRenderer::is_alive(MeshId id) const {
    return s_->res.meshes.get(id.index, id.generation) != nullptr;
}

TextureId NullRenderer::create_texture(const std::uint8_t* rgba, int width, int height,
                                       std::string_view name) {
    if (!validate_texture(rgba, width, height, "NullRenderer::create_texture")) return {};
    TextureRecord rec;
    rec.width = width;
    rec.height = height;
    rec.name = std::string(name);
    return add_texture(s_->res, std::move(rec));
}

void NullRenderer::destroy_texture(TextureId id) {
    TextureRecord rec;
    take_texture(s_->res, id, "NullRenderer::destroy_texture", rec);
}

bool NullRenderer::is_alive(TextureId id) const {
    return s_->res.texture(id) != nullptr;
}

bool NullRenderer::has_sprite(std::string_view name) const {
    return s_->res.sprite(name) != nullptr;
}

glm::vec2 NullRenderer::measure_text(const UiText& text) const {
    // Measured in unscaled units; the frame's canvas scale plays no part.
    return layout_text(s_->fonts, text).size;
}

void NullRenderer::render(const RenderFrame& frame) {
    plan_frame(frame, s_->res, s_->fonts, s_->plan, s_->stats);
    // A frame that cannot be drawn resets the size to zero, so read_pixels then returns an empty
    // image.
    s_->target = s_->plan.drawable ? frame.target_size : glm::ivec2(0);
}

const RenderStats& NullRenderer::stats() const {
    return s_->stats;
}

PixelImage NullRenderer::read_pixels() const {
    PixelImage img;
    if (s_->target.x <= 0 || s_->target.y <= 0) return img;
    img.width = s_->target.x;
    img.height = s_->target.y;
    img.rgba.assign(static_cast<std::size_t>(img.width) * img.height * 4, 0);
    // Opaque black: a 2 x 1 target gives 8 bytes, with 255 at indices 3 and 7.
    for (std::size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
    return img;
}

}  // namespace engine
