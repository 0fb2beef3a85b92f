// The renderer: draws one plain description per frame (camera, two directional lights, sky,
// fog, an optional shadow map, batched lit meshes, thick lines, then UI rectangles, sprites and
// rich text). GlRenderer wraps OpenGL ES 3.0 through libepoxy and stb_truetype; NullRenderer
// accepts the same calls and only counts what it would draw, for headless runs and tests.
// The scene side at the end (Camera, Light, MeshRenderer, LineRenderer, SceneEnvironment and
// the RenderSystem) turns a World and its interface into one such description each frame.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"
#include "engine/physics/physics.h"  // TerrainDef: the ground is described once for every module

namespace engine {

// ---------------------------------------------------------------------------------------------
// Handles

/// A mesh owned by a renderer. Reads false once destroyed (generation-checked).
struct MeshId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 = never created
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(MeshId, MeshId) = default;
};

/// A texture owned by a renderer. Reads false once destroyed (generation-checked).
struct TextureId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 = never created
    explicit operator bool() const { return generation != 0; }
    friend bool operator==(TextureId, TextureId) = default;
};

// ---------------------------------------------------------------------------------------------
// Meshes. World space is right-handed with +y up; front faces wind counter-clockwise.

struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};  ///< unit length
    glm::vec2 uv{0.0f};
    glm::vec4 colour{1.0f};  ///< multiplies the material's base colour
};

/// Indexed triangle list, counter-clockwise seen from the front (outside).
struct MeshData {
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  ///< three per triangle
};

/// Box centred on the origin; `size` in metres. 24 vertices, flat faces.
MeshData make_box(glm::vec3 size = glm::vec3(1.0f));
/// UV sphere centred on the origin. segments >= 3 around, rings >= 2 pole to pole.
MeshData make_sphere(float radius = 0.5f, int segments = 24, int rings = 16);
/// Capsule along y centred on the origin; `height` is the full length including both caps
/// (clamped to at least 2 × radius). rings >= 1 per hemisphere.
MeshData make_capsule(float radius = 0.5f, float height = 2.0f, int segments = 16, int rings = 6);
/// Closed cylinder along y centred on the origin.
MeshData make_cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
/// Closed cone along y: base disc at y = -height/2, apex at +height/2.
MeshData make_cone(float radius = 0.5f, float height = 1.0f, int segments = 24);
/// Flat disc of radius 1 in xz facing +y, centred on the origin, for soft blob shadows: vertex
/// alpha is 1 out to half the radius and falls to 0 at the rim. segments: 3..128 around.
MeshData make_blob(int segments = 24);
/// Single-sided plane in xz facing +y, centred on the origin; `subdivisions` >= 1 cells a side.
MeshData make_plane(glm::vec2 size = glm::vec2(10.0f), int subdivisions = 1);

/// Heights sampled on a regular grid in xz: sample (c, r) lies at
/// origin + (c × cell_size, heights[r × columns + c], r × cell_size).
struct HeightGrid {
    int columns = 0;         ///< samples along x, >= 2
    int rows = 0;            ///< samples along z, >= 2
    float cell_size = 1.0f;  ///< metres between samples, > 0
    glm::vec3 origin{0.0f};
    std::vector<float> heights;  ///< columns × rows, row-major (row = z index)
};

/// Which part of a height grid a terrain mesh covers, and how finely.
struct TerrainTile {
    int column = 0;  ///< first sample column
    int row = 0;     ///< first sample row
    int columns =
        0;         ///< samples across (the tile shares its edge samples with its neighbours); 0 = to the end
    int rows = 0;  ///< samples down; 0 = to the end
    int step = 1;  ///< >= 1: every step-th sample (the tile's last row and column are kept), for far tiles
    float skirt = 0.0f;  ///< metres hung down from the tile's border, hiding cracks next to a finer tile
};

/// Terrain facing +y with smooth normals taken from the whole grid, so tiles light seamlessly.
/// Bad grids or tiles give an empty mesh (logged).
MeshData make_terrain(const HeightGrid& grid, const TerrainTile& tile = {});

// ---------------------------------------------------------------------------------------------
// Frame description

struct Material {
    glm::vec3 base_colour{1.0f};  ///< linear factor, 0..1
    float alpha = 1.0f;           ///< below 1 draws blended, sorted back to front, no depth write
    glm::vec3 emissive{0.0f};     ///< added after lighting
    bool unlit = false;           ///< base colour as is, no lights
    TextureId texture;            ///< optional; multiplies the base colour (uv from the mesh)
};

/// Where the frame is seen from (the scene's Camera component fills one of these).
struct CameraView {
    glm::vec3 position{0.0f};
    /// Looks along rotation × (0, 0, -1), up rotation × +y; along rotation × (0, 0, +1) in a
    /// left-handed frame.
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fov_y_degrees = 60.0f;  ///< vertical field of view, 1..179
    float near_plane = 0.3f;      ///< metres, > 0
    float far_plane = 1000.0f;    ///< metres, > near
    glm::vec4 viewport{0.0f, 0.0f, 1.0f,
                       1.0f};  ///< x, y, w, h as fractions of the target, origin bottom-left
};

struct DirectionalLight {
    glm::vec3 direction{0.3f, -1.0f, 0.2f};  ///< the way the light travels; normalised when drawn
    glm::vec3 colour{1.0f};
    float intensity = 1.0f;  ///< 0 turns the light off
};

struct Sky {
    bool enabled = true;  ///< false clears to `clear_colour` instead
    glm::vec3 top{0.28f, 0.48f, 0.82f};
    glm::vec3 horizon{0.78f, 0.86f, 0.94f};  ///< also used below the horizon
};

/// Linear fog by distance from the camera.
struct Fog {
    bool enabled = false;
    glm::vec3 colour{0.78f, 0.86f, 0.94f};
    float start = 30.0f;  ///< metres
    float end = 250.0f;   ///< metres, > start
};

enum class ShadowQuality { off, low, high };  ///< low: 1024² map, 1 tap; high: 2048², 4 taps

/// A shadow map from the first light, covering `distance` metres in front of the camera.
struct Shadows {
    ShadowQuality quality = ShadowQuality::off;
    float distance = 40.0f;  ///< metres
    float strength = 0.75f;  ///< 0 none .. 1 black
    float bias = 0.0015f;    ///< depth bias in shadow-map depth units
};

struct MeshDraw {
    MeshId mesh;
    glm::mat4 world{1.0f};
    Material material;
    bool cast_shadows = true;
};

/// A polyline in world space, drawn as a screen-facing strip (the predicted path).
struct Line {
    std::vector<glm::vec3> points;  ///< at least two
    float width = 4.0f;             ///< canvas pixels at the first point (scaled by canvas_scale)
    float end_width = -1.0f;        ///< at the last point; < 0 means `width`
    glm::vec4 colour{1.0f};
    glm::vec4 end_colour{-1.0f};  ///< at the last point; any component < 0 means `colour`
    bool depth_test = true;       ///< false draws over the scene
};

/// Rectangle in canvas pixels, origin bottom-left, y up.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

/// A UI rectangle: plain colour, a sprite by name, or a texture; `colour` tints it.
struct UiQuad {
    Rect rect;
    glm::vec4 colour{1.0f};
    std::string sprite;                    ///< built-in or named texture; empty = plain colour
    TextureId texture;                     ///< used instead of `sprite` when set
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};  ///< u0, v0, u1, v1 within the sprite (v up), for fills
    bool sliced = false;                   ///< keep the sprite's border unstretched (rounded panels)
    float border_scale = 1.0f;             ///< canvas pixels per sprite border texel when sliced
    float rotation_degrees = 0.0f;         ///< counter-clockwise about the centre
    bool clip = false;                     ///< clip to `clip_rect` (scroll views)
    Rect clip_rect;
};

enum class TextAlign { left, center, right };
enum class TextVAlign { top, middle, bottom };

/// A text label. Rich text styles <b>, <i>, <color=#rrggbb[aa]|name> and <size=px> markup;
/// unknown or malformed tags are printed as written.
struct UiText {
    std::string text;         ///< UTF-8
    Rect rect;                ///< width/height 0 = anchor point at (x, y)
    float font_size = 24.0f;  ///< em size in canvas pixels, 1..1000
    glm::vec4 colour{1.0f};
    TextAlign align = TextAlign::left;
    TextVAlign valign = TextVAlign::top;
    bool rich = false;
    bool bold = false;
    bool wrap = false;          ///< break lines at spaces to fit rect.width
    float line_spacing = 1.0f;  ///< factor of the font's line height
    bool clip = false;
    Rect clip_rect;
};

using UiItem = std::variant<UiQuad, UiText>;

struct RenderFrame {
    glm::ivec2 target_size{0};  ///< drawable size in pixels; nothing is drawn while <= 0
    /// The 3D view is drawn into a target of scaled_target_size(target_size, resolution_scale)
    /// and scaled up to the whole target; the interface is always drawn at full size.
    float resolution_scale = 1.0f;
    /// The world is left-handed (the scene's convention: +x right, +y up, +z forward): z is
    /// mirrored in the view so +x stays on the right, and front faces wind clockwise on screen.
    bool left_handed = false;
    CameraView camera;
    std::array<DirectionalLight, 2> lights{DirectionalLight{},
                                           DirectionalLight{{-0.4f, -0.6f, -0.3f}, {1, 1, 1}, 0.0f}};
    glm::vec3 ambient{0.35f, 0.37f, 0.42f};
    Sky sky;
    glm::vec3 clear_colour{0.0f};  ///< when the sky is off
    Fog fog;
    Shadows shadows;
    std::vector<MeshDraw> meshes;
    std::vector<Line> lines;
    float canvas_scale = 1.0f;  ///< target pixels per canvas pixel, > 0
    std::vector<UiItem> ui;     ///< drawn after the 3D view, in list order
};

/// The 3D view's target for a drawable of `target` pixels: each side times `scale` (clamped
/// to 0.25..1; not finite counts as 1), rounded, at least 1 pixel.
glm::ivec2 scaled_target_size(glm::ivec2 target, float scale);

/// What the last render() drew (or, for NullRenderer, would have drawn).
struct RenderStats {
    glm::ivec2 scene_size{0};  ///< pixels the 3D view was drawn at (scaled_target_size)
    int draw_calls = 0;        ///< every draw call, all passes
    int mesh_draws = 0;        ///< MeshDraw entries that were drawn (after culling)
    int mesh_batches = 0;      ///< instanced draw calls of the main pass
    int culled = 0;            ///< MeshDraw entries outside the view
    int invalid_meshes = 0;    ///< MeshDraw entries with a destroyed or unknown mesh
    int triangles = 0;         ///< main pass only
    int shadow_draw_calls = 0;
    int lines = 0;
    int ui_quads = 0;  ///< rectangles (9 for sliced) and glyphs
    int ui_draw_calls = 0;
    int texts = 0;
    int glyphs = 0;
};

/// RGBA8 pixels, rows top to bottom (as image files store them).
struct PixelImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    /// Pixel at screen coordinates (origin bottom-left, y up); black outside.
    glm::u8vec4 at(int x, int y) const;
};

/// Writes an RGBA8 image (rows top to bottom) as PNG. False (logged) on bad input or I/O error.
bool write_png(const std::string& path, const std::uint8_t* rgba, int width, int height);
bool write_png(const std::string& path, const PixelImage& image);

// ---------------------------------------------------------------------------------------------
// Text

/// One styled piece of a label after markup parsing.
struct TextRun {
    std::string text;  ///< UTF-8, markup removed
    glm::vec4 colour{1.0f};
    float size = 24.0f;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

/// Splits rich text into styled runs starting from `base`. Unclosed tags style to the end;
/// a closing tag with no open match, unknown tags and malformed values stay literal.
std::vector<TextRun> parse_rich_text(std::string_view text, const TextRun& base);

/// Built-in sprite names, rasterised at startup.
inline constexpr std::array<std::string_view, 10> builtin_sprites{
    "white",   "circle", "ring",  "star",          "star_empty",
    "rounded", "lock",   "arrow", "joystick_base", "joystick_knob"};

struct RendererDef {
    /// The game ships its fonts in content/fonts, so text looks the same on every device.
    std::string font_regular = (ContentLibrary::default_root() / "fonts" / "DejaVuSans.ttf").string();
    std::string font_bold = (ContentLibrary::default_root() / "fonts" / "DejaVuSans-Bold.ttf").string();
    std::vector<float> atlas_sizes{24.0f, 48.0f,
                                   96.0f};  ///< em pixels of the glyph atlases, baked on first use
    /// Keep linked shader programs for the next run where the driver can hand them back.
    bool cache_programs = true;
    std::filesystem::path program_cache_folder;  ///< empty: data_folder() / "programs"
};

// ---------------------------------------------------------------------------------------------
// Renderers

class Renderer {
public:
    virtual ~Renderer() = default;

    /// Uploads a mesh. Empty or malformed data gives an empty id (logged).
    virtual MeshId create_mesh(const MeshData& data) = 0;
    /// Stale or empty ids are ignored.
    virtual void destroy_mesh(MeshId id) = 0;
    virtual bool is_alive(MeshId id) const = 0;

    /// RGBA8, rows top to bottom, up to 8192² pixels. A non-empty `name` makes it a sprite
    /// (replacing a sprite of that name). Bad input gives an empty id (logged).
    virtual TextureId create_texture(const std::uint8_t* rgba, int width, int height,
                                     std::string_view name = {}) = 0;
    virtual void destroy_texture(TextureId id) = 0;
    virtual bool is_alive(TextureId id) const = 0;
    virtual bool has_sprite(std::string_view name) const = 0;

    /// Size in canvas pixels of a label drawn with these settings (rect width matters when wrapping).
    virtual glm::vec2 measure_text(const UiText& text) const = 0;
    glm::vec2 measure_text(std::string_view text, float font_size, bool rich = false,
                           bool bold = false) const;

    /// Draws the frame into the current framebuffer (the window's back buffer).
    virtual void render(const RenderFrame& frame) = 0;
    virtual const RenderStats& stats() const = 0;

    /// The target's pixels after the last render(); empty when there is nothing to read.
    virtual PixelImage read_pixels() const = 0;
};

/// GLES 3.0 renderer. Needs a current GLES 3 context (engine/platform's Window) for its whole
/// life; create() gives null (logged) when there is none.
class GlRenderer final : public Renderer {
public:
    static std::unique_ptr<GlRenderer> create(const RendererDef& def = {});
    ~GlRenderer() override;

    MeshId create_mesh(const MeshData& data) override;
    void destroy_mesh(MeshId id) override;
    bool is_alive(MeshId id) const override;
    TextureId create_texture(const std::uint8_t* rgba, int width, int height,
                             std::string_view name = {}) override;
    void destroy_texture(TextureId id) override;
    bool is_alive(TextureId id) const override;
    bool has_sprite(std::string_view name) const override;
    using Renderer::measure_text;
    glm::vec2 measure_text(const UiText& text) const override;
    void render(const RenderFrame& frame) override;
    const RenderStats& stats() const override;
    PixelImage read_pixels() const override;

private:
    GlRenderer();
    std::unique_ptr<struct GlRendererState> s_;
};

/// Accepts every call, keeps handles and text layout exactly as GlRenderer does, draws nothing.
class NullRenderer final : public Renderer {
public:
    explicit NullRenderer(const RendererDef& def = {});
    ~NullRenderer() override;

    MeshId create_mesh(const MeshData& data) override;
    void destroy_mesh(MeshId id) override;
    bool is_alive(MeshId id) const override;
    TextureId create_texture(const std::uint8_t* rgba, int width, int height,
                             std::string_view name = {}) override;
    void destroy_texture(TextureId id) override;
    bool is_alive(TextureId id) const override;
    bool has_sprite(std::string_view name) const override;
    using Renderer::measure_text;
    glm::vec2 measure_text(const UiText& text) const override;
    void render(const RenderFrame& frame) override;
    const RenderStats& stats() const override;
    /// A black image of the last frame's target size.
    PixelImage read_pixels() const override;

private:
    std::unique_ptr<struct NullRendererState> s_;
};

// =============================================================================================
// Scene components and the RenderSystem. Scene objects are left-handed: an object looks along
// its local +z with +x to its right and +y up (core.h). The system's frames say so
// (RenderFrame::left_handed), so what the game calls +x is on the right of the screen.

/// Scene files name shadow qualities "off", "low" and "high".
template <>
struct FieldCodec<ShadowQuality, void> {
    static constexpr const char* name = "\"off\", \"low\" or \"high\"";
    static bool read(const nlohmann::json& j, ShadowQuality& out, LoadContext& ctx, const std::string& path);
};

/// A ray in world space; `direction` has unit length.
struct ViewRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
    glm::vec3 at(float distance) const { return origin + direction * distance; }
};

/// A perspective camera seeing along its object's forward (+z), +x on the right of the screen.
/// Scene type "Camera"; fields "fieldOfView", "nearClipPlane", "farClipPlane", "depth",
/// "viewportRect". The view in use is the camera given to RenderSystem::set_active_camera while
/// it is usable, else the enabled camera with the highest depth on an active object (among
/// equals one tagged "MainCamera" first, then hierarchy order), else an active object tagged
/// "MainCamera" with default settings, else the origin looking along +z.
class Camera final : public Component {
public:
    float field_of_view = 60.0f;                      ///< vertical, degrees, 1..179
    float near_clip_plane = 0.3f;                     ///< m, > 0
    float far_clip_plane = 1000.0f;                   ///< m, > near
    float depth = 0.0f;                               ///< priority among enabled cameras: the highest is used
    glm::vec4 viewport_rect{0.0f, 0.0f, 1.0f, 1.0f};  ///< x, y, w, h: fractions of the screen

    /// The view as a frame describes it (values made usable as the renderer would).
    CameraView view() const;
    /// Pixels this camera draws into: its viewport of the world's render target (1280 x 720 while
    /// the world has no RenderSystem).
    glm::vec2 pixel_size() const;
    /// Width over height of pixel_size().
    float aspect() const;
    /// A world point to screen pixels (x, y; origin bottom-left) and its distance in m along the
    /// view (z; negative behind the camera).
    glm::vec3 world_to_screen_point(glm::vec3 world) const;
    /// The ray from the near plane through a screen pixel (origin bottom-left).
    ViewRay screen_point_to_ray(glm::vec2 screen) const;

private:
    void on_enable() override;
    void on_disable() override;
};

/// The enabled Camera on the first active object tagged "MainCamera", or null.
Camera* main_camera(const World& world);

/// A directional light shining along its object's forward (+z). Scene type "Light"; fields
/// "colour" (rgb), "intensity". The first two enabled lights in hierarchy order light the
/// scene and the first casts the shadows; a scene without any Light gets a default sun.
class Light final : public Component {
public:
    glm::vec4 colour{1.0f};  ///< rgb, 0..1; alpha unused
    float intensity = 1.0f;  ///< 0 turns it off, >= 0
    /// The way the light travels: the object's forward.
    glm::vec3 direction() const { return object().forward(); }

private:
    void on_enable() override;
    void on_disable() override;
};

/// Shapes a MeshRenderer generates; scene files name them "box", "sphere", "capsule",
/// "cylinder", "cone", "plane", "terrain".
enum class MeshShapeKind : int { box, sphere, capsule, cylinder, cone, plane, terrain };
template <>
struct FieldCodec<MeshShapeKind, void> {
    static constexpr const char* name = "a mesh name";
    static bool read(const nlohmann::json& j, MeshShapeKind& out, LoadContext& ctx, const std::string& path);
};

/// A generated mesh drawn at its object with one material. Scene type "MeshRenderer"; fields
/// "mesh", "size", "radius", "height", "segments", "subdivisions", "terrain" (the keys of
/// MeshCollider's terrain), "colour", "alpha", "emissive", "unlit", "castShadows". Shapes are
/// centred on the object (the plane and the terrain face +y); a terrain's sample (0, 0) lies at
/// the object's origin. Meshes are made once per shape and detail at unit size and shared, the
/// sizes scaling the draw's matrix; fields may be changed at any time.
class MeshRenderer final : public Component {
public:
    MeshShapeKind mesh = MeshShapeKind::box;
    glm::vec3 size{1.0f};      ///< box: m along x, y, z; plane: x and z
    float radius = 0.5f;       ///< sphere, capsule, cylinder, cone: m, > 0
    float height = 2.0f;       ///< capsule (tip to tip), cylinder, cone: m along y, > 0
    int segments = 0;          ///< around the axis, 3..128; 0 = the shape's default
    int subdivisions = 1;      ///< plane: cells a side, 1..256
    TerrainDef terrain;        ///< terrain: the heights
    glm::vec4 colour{1.0f};    ///< rgb base colour; a multiplies `alpha`
    float alpha = 1.0f;        ///< below 1 draws blended
    glm::vec4 emissive{0.0f};  ///< rgb added after lighting; alpha unused
    bool unlit = false;        ///< base colour as is
    bool cast_shadows = true;

    /// The material the frame draws with.
    Material material() const;

private:
    friend class RenderSystem;
    void on_enable() override;
    void on_disable() override;
    std::int64_t no_shadow_frame_ = -1;  ///< the frame a far BlobShadow above took its shadow
};

/// A cheap stand-in for the shadow of an object far from the camera (a walking figure made of
/// many parts): beyond `cast_distance` m from the camera the MeshRenderers on its object and
/// below it cast no shadow into the shadow map, and a dark translucent disc of `radius` m lies
/// flat at the object's origin (its feet) instead. Only in frames that draw shadows. Scene type
/// "BlobShadow"; fields "radius", "castDistance", "darkness".
class BlobShadow final : public Component {
public:
    float radius = 0.5f;          ///< m, > 0
    float cast_distance = 25.0f;  ///< m from the camera within which real shadows are cast, >= 0
    float darkness = 0.6f;        ///< 0..1 at the centre, times the scene's shadow strength

private:
    void on_enable() override;
    void on_disable() override;
};

/// A polyline drawn as a screen-facing strip: the predicted path. Scene type "LineRenderer";
/// fields "points", "useWorldSpace", "width", "endWidth", "colour", "endColour", "depthTest".
/// Game code sets `points` at run time; fewer than two points draw nothing.
class LineRenderer final : public Component {
public:
    std::vector<glm::vec3> points;  ///< world space, or the object's space without use_world_space
    bool use_world_space = true;
    float width = 4.0f;       ///< screen pixels at the first point, >= 0
    float end_width = -1.0f;  ///< at the last point; < 0 means `width`
    glm::vec4 colour{1.0f};
    glm::vec4 end_colour{-1.0f};  ///< at the last point; any component < 0 means `colour`
    bool depth_test = true;       ///< false draws over the scene

    void set_points(std::vector<glm::vec3> world_points) { points = std::move(world_points); }

private:
    void on_enable() override;
    void on_disable() override;
};

/// The look of the scene around its objects: ambient light, sky, fog and shadows. Scene type
/// "SceneEnvironment"; fields "ambient", "sky", "skyTop", "skyHorizon", "clearColour", "fog",
/// "fogColour", "fogStart", "fogEnd", "shadows", "shadowDistance", "shadowStrength". The first
/// enabled one on an active object counts; without one the renderer's defaults hold.
class SceneEnvironment final : public Component {
public:
    glm::vec4 ambient{0.35f, 0.37f, 0.42f, 1.0f};  ///< rgb
    bool sky = true;                               ///< false clears to clear_colour
    glm::vec4 sky_top{0.28f, 0.48f, 0.82f, 1.0f};
    glm::vec4 sky_horizon{0.78f, 0.86f, 0.94f, 1.0f};
    glm::vec4 clear_colour{0.0f, 0.0f, 0.0f, 1.0f};
    bool fog = false;
    glm::vec4 fog_colour{0.78f, 0.86f, 0.94f, 1.0f};
    float fog_start = 30.0f;  ///< m
    float fog_end = 250.0f;   ///< m, > start
    ShadowQuality shadows = ShadowQuality::off;
    float shadow_distance = 40.0f;  ///< m in front of the camera
    float shadow_strength = 0.75f;  ///< 0 none .. 1 black

private:
    void on_enable() override;
    void on_disable() override;
};

/// Draws a World each frame (its end_frame step): builds a RenderFrame from the active scene
/// objects (the camera in use, the first two lights, the environment, every mesh and line) and
/// the interface's draw list (engine/ui, in the target's pixels), and renders it. Add it after
/// the UiSystem, one per world. Owns its renderer: a GlRenderer needs its window's context for
/// the system's whole life.
class RenderSystem final : public System {
public:
    /// Draws through `renderer`; a NullRenderer when null.
    explicit RenderSystem(std::unique_ptr<Renderer> renderer = nullptr);
    ~RenderSystem() override;

    /// The world's system, or null.
    static RenderSystem* of(const World& world);

    Renderer& renderer() { return *renderer_; }
    const Renderer& renderer() const { return *renderer_; }

    /// The drawable size in pixels (the interface's screen size too). Sizes below 1 or above
    /// 16384 a side are refused (logged).
    void set_target_size(glm::ivec2 pixels);
    glm::ivec2 target_size() const { return target_size_; }
    /// The 3D view drawn at this fraction of the target a side (0.25..1, clamped; others are
    /// refused, logged), then scaled up: fewer pixels to shade. Cameras, pointer rays and the
    /// interface keep the full target's pixels.
    void set_resolution_scale(float scale);
    float resolution_scale() const { return resolution_scale_; }
    /// The quality of shadows in scenes that have them (their SceneEnvironment asks for any):
    /// off turns them off, low or high replaces the scene's quality. Scenes without shadows stay
    /// without. Until it is called, each scene's own quality.
    void set_shadow_quality(ShadowQuality quality);

    /// Sees through the camera on `camera` (an object with an enabled Camera, or any object
    /// with default settings) while that object is active; empty goes back to the usual choice.
    void set_active_camera(Ref<Object> camera);
    /// The Camera component in use now; null when the view comes from a plain tagged object or
    /// the default.
    Camera* active_camera(const World& world) const;
    /// The view in use now (see Camera).
    CameraView active_view(const World& world) const;

    /// Builds the frame of the world as it is, without drawing it (tests, tools).
    const RenderFrame& build_frame(World& world);
    /// Whether end_frame builds and hands over a frame. Default: not for a NullRenderer (it
    /// draws nothing, so headless runs skip the frame), always for another renderer.
    void set_builds_frames(bool build) { builds_frames_ = build; }
    bool builds_frames() const { return builds_frames_; }
    /// The enabled Camera on the first active object tagged "MainCamera", or null.
    Camera* main_camera(const World& world) const;
    /// The frame drawn (or built) last.
    const RenderFrame& last_frame() const { return frame_; }
    /// Frames drawn so far (counted when built or not).
    std::int64_t frames_drawn() const { return frames_drawn_; }

    /// The pixels of the last drawn frame (black from a NullRenderer).
    PixelImage grab_frame() const { return renderer_->read_pixels(); }
    /// Writes grab_frame() as PNG. False (logged) when nothing was drawn or the file fails.
    bool save_frame_png(const std::string& path) const;

    /// Meshes the cache holds now.
    std::size_t cached_mesh_count() const;

    void end_frame(World& world) override;

private:
    friend class Camera;
    friend class Light;
    friend class MeshRenderer;
    friend class LineRenderer;
    friend class SceneEnvironment;
    friend class BlobShadow;
    /// A render component became live (enabled on an active object) or stopped being.
    void track(Component& component, bool live);

    struct Cache;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Cache> cache_;
    glm::ivec2 target_size_{1280, 720};
    float resolution_scale_ = 1.0f;
    std::optional<ShadowQuality> shadow_quality_;
    Ref<Object> chosen_camera_;
    RenderFrame frame_;
    std::int64_t frames_drawn_ = 0;
    bool builds_frames_ = true;
};

/// Registers Camera, Light, MeshRenderer, BlobShadow, LineRenderer and SceneEnvironment for scene
/// files.
/// Field names are the C++ names in lower camel case. Once per run.
void register_render_types();

}  // namespace engine
