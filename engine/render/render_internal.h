// Private to engine/render: the handle tables, fonts, sprites and the frame planner that both
// renderers share, so NullRenderer counts exactly what GlRenderer draws.
#pragma once

#include <stb_truetype.h>

#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/render/render.h"

namespace engine::render_detail {

// ---------------------------------------------------------------------------------------------
// Generation-checked slots. Generation 0 never names a live slot.

template <class T>
class Pool {
public:
    struct Slot {
        T value{};
        std::uint32_t generation = 0;
        bool alive = false;
    };

    std::pair<std::uint32_t, std::uint32_t> add(T value) {
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({});
        }
        Slot& s = slots_[index];
        s.value = std::move(value);
        s.generation = next_generation(s.generation);
        s.alive = true;
        return {index, s.generation};
    }
    T* get(std::uint32_t index, std::uint32_t generation) {
        if (generation == 0 || index >= slots_.size()) return nullptr;
        Slot& s = slots_[index];
        return s.alive && s.generation == generation ? &s.value : nullptr;
    }
    const T* get(std::uint32_t index, std::uint32_t generation) const {
        return const_cast<Pool*>(this)->get(index, generation);
    }
    /// Moves the value out and frees the slot; false when stale.
    bool remove(std::uint32_t index, std::uint32_t generation, T& out) {
        T* v = get(index, generation);
        if (!v) return false;
        out = std::move(*v);
        slots_[index].value = T{};
        slots_[index].alive = false;
        free_.push_back(index);
        return true;
    }
    std::vector<Slot>& slots() { return slots_; }

private:
    static std::uint32_t next_generation(std::uint32_t g) { return g + 1 == 0 ? 1 : g + 1; }
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

struct MeshRecord {
    int vertex_count = 0;
    int index_count = 0;
    glm::vec3 centre{0.0f};  ///< bounding sphere in model space
    float radius = 0.0f;
    unsigned vao = 0, vbo = 0, ibo = 0;  // GL names; 0 in NullRenderer
    bool index16 = false;
    bool instance_arrays = false;  // GL: instance attribute arrays enabled in the VAO
};

struct TextureRecord {
    int width = 0;
    int height = 0;
    std::string name;
    bool builtin = false;
    unsigned gl = 0;
};

/// Where a sprite lives: its texture and its texel rectangle there (row 0 = image top).
struct SpriteRef {
    TextureId texture;
    glm::vec4 texels{0.0f};  ///< x0, y0 (top), x1, y1 (bottom) in texels
    float border = 0.0f;     ///< texels kept unstretched when sliced
};

/// Checks mesh data and computes its bounds; false (logged, naming `who`) when malformed.
bool validate_mesh(const MeshData& data, const char* who, MeshRecord& out);

// ---------------------------------------------------------------------------------------------
// Built-in sprites

struct SpriteSheet {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    struct Entry {
        std::string name;
        glm::vec4 texels;
        float border;
    };
    std::vector<Entry> entries;
};

/// Lays out every built-in sprite in one sheet, rasterising them when `pixels` is set.
SpriteSheet build_sprite_sheet(bool pixels);

// ---------------------------------------------------------------------------------------------
// Fonts and text layout

struct GlyphBox {
    float x0, y0, x1, y1;  ///< offsets from the pen in atlas pixels, y down
    float s0, t0, s1, t1;  ///< texture coordinates (t = row / height)
};

struct FontAtlas {
    bool bold = false;
    float em = 0.0f;
    bool baked = false;
    bool failed = false;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  ///< one byte per texel, row 0 first
    std::unordered_map<std::uint32_t, GlyphBox> glyphs;
    unsigned gl = 0;  ///< uploaded texture; 0 until the GL renderer uploads it
};

class FontCache {
public:
    explicit FontCache(const RendererDef& def);
    bool ok(bool bold) const { return face(bold).loaded; }

    /// The codepoint actually drawn for `cp` ('?' for ones the atlases do not carry).
    std::uint32_t resolve(std::uint32_t cp, bool bold) const;
    float scale(bool bold, float em) const;                      ///< font units to pixels for an em size
    float advance(std::uint32_t cp, bool bold, float em) const;  ///< resolved cp
    float kern(std::uint32_t a, std::uint32_t b, bool bold, float em) const;
    float ascent(bool bold, float em) const;
    float descent(bool bold, float em) const;  ///< negative
    float line_height(bool bold, float em) const;

    /// Index of the atlas used for glyphs of `pixel_em` target pixels.
    int pick_atlas(bool bold, float pixel_em) const;
    /// Bakes on first use; null when the font is missing or baking failed.
    FontAtlas* atlas(int index);
    std::vector<FontAtlas>& atlases() { return atlases_; }

private:
    struct Face {
        std::vector<unsigned char> data;
        stbtt_fontinfo info{};
        bool loaded = false;
        int ascent = 0, descent = 0, gap = 0;
        std::unordered_set<std::uint32_t> carried;  // atlas codepoints the face has glyphs for
    };
    // A missing bold face falls back to the regular one.
    const Face& face(bool bold) const { return bold && bold_.loaded ? bold_ : regular_; }
    Face regular_, bold_;
    std::vector<FontAtlas> atlases_;  ///< regular sizes first, then bold
    std::vector<float> sizes_;
};

/// The codepoints every atlas carries.
const std::vector<int>& atlas_codepoints();

/// Decodes UTF-8; malformed bytes become U+FFFD.
std::vector<std::uint32_t> decode_utf8(std::string_view text);

struct PlacedGlyph {
    std::uint32_t codepoint = 0;  ///< resolved
    glm::vec2 pen{0.0f};          ///< baseline origin, canvas pixels
    float size = 0.0f;            ///< em, canvas pixels
    glm::vec4 colour{1.0f};
    bool bold = false;
    bool italic = false;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;  ///< visible glyphs only (no spaces)
    glm::vec2 size{0.0f};             ///< widest line, total height (canvas pixels)
};

TextLayout layout_text(const FontCache& fonts, const UiText& text);

// ---------------------------------------------------------------------------------------------
// Frame plan: everything a backend needs, computed once from a RenderFrame.

struct InstanceData {
    float world[16];
    float normal[9];
    float colour[4];
    float emissive[4];  ///< w = 1 when unlit
};
static_assert(sizeof(InstanceData) == 33 * sizeof(float));

struct MeshBatch {
    std::uint32_t mesh = 0;  ///< slot index (validated)
    TextureId texture;       ///< empty = white
    int first_instance = 0;
    int instance_count = 0;
};

struct LineVertex {
    glm::vec4 clip;
    glm::vec4 colour;
};

struct UiVertex {
    float x, y;  ///< target pixels, origin bottom-left
    float u, v;
    std::uint8_t rgba[4];
    float mode;  ///< 0 image, 1 font atlas
};

struct UiBatch {
    TextureId image;      ///< empty = none needed
    int font_atlas = -1;  ///< -1 = none needed
    bool scissor = false;
    glm::ivec4 scissor_box{0};  ///< x, y, w, h in target pixels
    int first_quad = 0;
    int quad_count = 0;
};

struct FramePlan {
    bool drawable = false;
    glm::ivec2 scene_size{0};  ///< the 3D view's target: the whole target, or smaller when scaled
    glm::ivec4 viewport{0};    ///< pixels of scene_size
    glm::mat4 view{1.0f}, projection{1.0f}, view_projection{1.0f};
    bool shadows = false;
    int shadow_size = 0;
    glm::mat4 light_view_projection{1.0f};
    std::vector<InstanceData> instances;
    std::vector<MeshBatch> shadow_batches, opaque_batches, transparent_batches;
    std::vector<LineVertex> line_vertices;  ///< 6 per segment; depth-tested first
    int depth_tested_line_vertices = 0;
    std::vector<UiVertex> ui_vertices;  ///< 4 per quad
    std::vector<UiBatch> ui_batches;
};

/// What the planner needs of a renderer's tables.
struct Resources {
    Pool<MeshRecord> meshes;
    Pool<TextureRecord> textures;
    std::map<std::string, SpriteRef, std::less<>> sprites;
    TextureId sheet;  ///< built-in sprite sheet
    std::set<std::string, std::less<>> warned_sprites;
    bool warned_mesh = false;
    bool warned_font = false;

    const SpriteRef* sprite(std::string_view name) const;
    const TextureRecord* texture(TextureId id) const { return textures.get(id.index, id.generation); }
};

/// The camera's matrices for a target, with unusable values replaced as the planner does.
struct ViewSetup {
    glm::ivec4 viewport{0};  ///< pixels
    glm::mat4 view{1.0f}, projection{1.0f};
    glm::vec3 eye{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    float fov_y_degrees = 60.0f, near_plane = 0.3f, far_plane = 1000.0f, aspect = 1.0f;
};
ViewSetup setup_view(const CameraView& camera, glm::ivec2 target_size, bool left_handed);

void plan_frame(const RenderFrame& frame, Resources& res, FontCache& fonts, FramePlan& plan,
                RenderStats& stats);
/// The largest scale a transform applies along any of its axes.
float max_scale(const glm::mat4& world);

/// Shared parts of both renderers' texture and mesh bookkeeping.
bool validate_texture(const std::uint8_t* rgba, int width, int height, const char* who);
void register_sheet(Resources& res, const SpriteSheet& sheet, TextureId id);
MeshId add_mesh(Resources& res, const MeshRecord& rec);
/// Stores the record; a named texture becomes the sprite of that name.
TextureId add_texture(Resources& res, TextureRecord rec);
/// Frees the slot and its sprite name; false for stale ids and the built-in sheet (logged).
bool take_texture(Resources& res, TextureId id, const char* who, TextureRecord& out);

}  // namespace engine::render_detail
