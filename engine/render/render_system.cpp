// The RenderSystem: one RenderFrame a frame from the scene objects and the interface.
//
// Render components enabled on active objects put themselves on per-type lists of the system
// (on_enable / on_disable, which destruction and deactivation call too), so a frame, the camera
// in use and the main camera never walk the hierarchy. The lists are seeded by one walk when
// first used, for components that became live before the system was added. Meshes and lines keep
// the order they became live in (a loaded scene's hierarchy order); hierarchy order decides which
// two lights and which environment count and breaks ties between cameras.
//
// A NullRenderer draws nothing, so end_frame builds no frame for it (headless runs).
//
// Handedness. Scene objects are left-handed (look along +z, +x right). Object matrices go to the
// renderer unchanged; the frame is marked left_handed, so the planner mirrors z in the view (the
// camera's +z becomes GL's -z and +x stays right) and the backend flips the front-face winding
// that the mirror reverses. Lighting is done in world space and needs nothing.
//
// Mesh cache. A mesh is made once per shape and detail at unit size, the sizes going into the
// draw's matrix, so props and body parts of any size share meshes and draw instanced (a level's
// boxes in one call, not one each). A mesh is kept while it is used; an
// entry unused for `evict_after` frames is freed (checked every `evict_every` frames), so a
// scene change does not rebuild the primitives it shares with the last scene, and a game that
// keeps changing sizes does not grow the cache without bound.
//
// Round shapes far away (spheres, capsules, cylinders, cones) are drawn from a mesh of half the
// segments once the outline that loses strays less than `coarse_pixels` (a quarter pixel) from
// the full one on screen: most of a level's triangles are small figures and props, and a
// software rasteriser pays for every one in both passes. Their shadows lose as little, being
// about as far away.
//
// Terrain. A terrain is cut into tiles of up to `tile_cells` cells a side so the renderer culls
// what is out of view, and each tile is drawn at every 1st, 2nd or 4th sample by its distance
// from the camera (the valley stays at a few tens of thousands of triangles). A coarse tile hangs
// a skirt from its border that hides cracks next to a finer neighbour. Heights come from the
// physics module's terrain recipe, so the ground looks exactly where it collides.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>
#include <set>
#include <typeinfo>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/render/render_internal.h"
#include "engine/ui/ui.h"

namespace engine {

namespace {

constexpr std::int64_t evict_after = 600;
constexpr std::int64_t evict_every = 120;
constexpr int tile_cells = 64;
constexpr float lod_near = 60.0f;  // m: full detail up to here
constexpr float lod_far = 150.0f;  // m: half detail up to here, quarter beyond
constexpr float coarse_pixels = 0.25f;
constexpr float pi = 3.14159265f;
constexpr int max_target_side = 16384;

struct MeshKey {
    MeshShapeKind kind = MeshShapeKind::box;
    float height = 0.0f;  // capsules: tip to tip over radius
    int segments = 0;     // round shapes: as drawn, the default filled in
    int subdivisions = 0;
    bool operator==(const MeshKey&) const = default;
};

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}
std::uint64_t bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

struct MeshKeyHash {
    std::size_t operator()(const MeshKey& k) const {
        std::uint64_t h = static_cast<std::uint64_t>(k.kind);
        h = mix(h, bits(k.height));
        h = mix(h, static_cast<std::uint64_t>(k.segments));
        h = mix(h, static_cast<std::uint64_t>(k.subdivisions));
        return static_cast<std::size_t>(h);
    }
};

std::uint64_t terrain_hash(const TerrainDef& d) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    h = mix(h, static_cast<std::uint64_t>(d.columns));
    h = mix(h, static_cast<std::uint64_t>(d.rows));
    h = mix(h, bits(d.cell_size));
    h = mix(h, d.seed);
    h = mix(h, bits(d.base));
    h = mix(h, bits(d.amplitude));
    h = mix(h, bits(d.feature_size));
    h = mix(h, static_cast<std::uint64_t>(d.octaves));
    h = mix(h, bits(d.bowl));
    h = mix(h, d.heights.size());
    for (float v : d.heights) h = mix(h, bits(v));
    return h;
}

bool same_terrain(const TerrainDef& a, const TerrainDef& b) {
    return a.columns == b.columns && a.rows == b.rows && bits(a.cell_size) == bits(b.cell_size) &&
           a.seed == b.seed && bits(a.base) == bits(b.base) && bits(a.amplitude) == bits(b.amplitude) &&
           bits(a.feature_size) == bits(b.feature_size) && a.octaves == b.octaves &&
           bits(a.bowl) == bits(b.bowl) && a.heights.size() == b.heights.size() &&
           (a.heights.empty() ||  // memcmp must not see the null data of an empty vector
            std::memcmp(a.heights.data(), b.heights.data(), a.heights.size() * sizeof(float)) == 0);
}

bool finite(float v) {
    return std::isfinite(v);
}

bool finite(glm::vec3 v) {
    return finite(v.x) && finite(v.y) && finite(v.z);
}

glm::vec3 rgb(glm::vec4 c) {
    return glm::vec3(c);
}

TextAlign horizontal(Alignment a) {
    switch (static_cast<int>(a) % 3) {
        case 0:
            return TextAlign::left;
        case 1:
            return TextAlign::center;
        default:
            return TextAlign::right;
    }
}

TextVAlign vertical(Alignment a) {
    switch (static_cast<int>(a) / 3) {
        case 0:
            return TextVAlign::top;
        case 1:
            return TextVAlign::middle;
        default:
            return TextVAlign::bottom;
    }
}

Rect to_rect(const UiBox& b) {
    return {b.min.x, b.min.y, std::max(b.max.x - b.min.x, 0.0f), std::max(b.max.y - b.min.y, 0.0f)};
}

}  // namespace

struct RenderSystem::Cache {
    struct Entry {
        MeshId id;
        std::int64_t last_used = 0;
    };
    struct Tile {
        int column = 0, row = 0, columns = 0, rows = 0;
        glm::vec3 centre{0.0f};  // object space
        MeshId by_step[3];       // steps 1, 2, 4; made when first needed
    };
    struct Terrain {
        HeightGrid grid;
        std::vector<Tile> tiles;
        std::int64_t last_used = 0;
    };
    std::unordered_map<MeshKey, Entry, MeshKeyHash> meshes;
    std::unordered_map<std::uint64_t, Terrain> terrains;
    // The terrain each renderer last drew, so an unchanged one is compared, not hashed again.
    struct Seen {
        TerrainDef def;
        std::string problem;
        std::uint64_t hash = 0;
        std::int64_t last_used = 0;
    };
    std::unordered_map<std::uint64_t, Seen> seen_terrains;
    std::set<std::uint64_t> warned;  // component ids already logged about
    std::string warned_camera_scene;
    bool warned_camera = false;
    std::int64_t frame = 0;

    // Live components by type (see the top of the file).
    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<MeshRenderer*> mesh_renderers;
    std::vector<LineRenderer*> line_renderers;
    std::vector<SceneEnvironment*> environments;
    std::vector<BlobShadow*> blob_shadows;
    bool seeded = false;
    MeshId blob;  // the disc every blob shadow draws

    // Scratch of a frame.
    std::vector<Camera*> usable_cameras;
    std::vector<Light*> usable_lights;

    void warn_once(const Component& c, const std::string& text) {
        if (warned.insert(c.id()).second) log_warning(text);
    }

    template <class T>
    static void set_live(std::vector<T*>& list, T* c, bool live) {
        auto it = std::find(list.begin(), list.end(), c);
        if (live && it == list.end()) list.push_back(c);
        if (!live && it != list.end()) list.erase(it);
    }

    void track(Component& c, bool live) {
        const std::type_info& t = typeid(c);
        if (t == typeid(MeshRenderer))
            set_live(mesh_renderers, static_cast<MeshRenderer*>(&c), live);
        else if (t == typeid(LineRenderer))
            set_live(line_renderers, static_cast<LineRenderer*>(&c), live);
        else if (t == typeid(Light))
            set_live(lights, static_cast<Light*>(&c), live);
        else if (t == typeid(Camera))
            set_live(cameras, static_cast<Camera*>(&c), live);
        else if (t == typeid(SceneEnvironment))
            set_live(environments, static_cast<SceneEnvironment*>(&c), live);
        else if (t == typeid(BlobShadow))
            set_live(blob_shadows, static_cast<BlobShadow*>(&c), live);
    }

    void collect(Object& o) {
        if (!o.active_in_hierarchy()) return;
        for (const auto& up : o.components())
            if (up->enabled()) track(*up, true);
        for (Object* child : o.children()) collect(*child);
    }

    void seed(const World& world) {
        if (seeded) return;
        seeded = true;
        cameras.clear();
        lights.clear();
        mesh_renderers.clear();
        line_renderers.clear();
        environments.clear();
        blob_shadows.clear();
        for (Object* r : world.roots()) collect(*r);
    }

    /// A primitive's mesh, made on first use, and the scale its object's matrix takes for the
    /// shape's sizes; an empty mesh (logged once) for unusable parameters. Meshes are made at unit
    /// size (capsules at unit radius, one per tip-to-tip ratio) so every box, sphere, cylinder and
    /// cone of a detail level shares one mesh and the planner draws them in one instanced call.
    /// `pixels_per_metre` is what a metre spans on screen one metre in front of the camera.
    MeshId primitive(Renderer& renderer, const MeshRenderer& m, const glm::mat4& world, glm::vec3 eye,
                     float pixels_per_metre, glm::vec3& scale) {
        MeshKey key;
        key.kind = m.mesh;
        // Only the parameters the shape uses are checked, so unused fields never matter.
        const bool round = m.mesh != MeshShapeKind::box && m.mesh != MeshShapeKind::plane;
        const bool tall = m.mesh == MeshShapeKind::capsule || m.mesh == MeshShapeKind::cylinder ||
                          m.mesh == MeshShapeKind::cone;
        const glm::vec3 size = round ? glm::vec3(0.0f) : m.size;
        const float radius = round ? m.radius : 0.0f;
        const float height = tall ? m.height : 0.0f;
        if (round) key.segments = m.segments;
        if (m.mesh == MeshShapeKind::plane) key.subdivisions = m.subdivisions;
        if (!finite(size) || (round && !(radius > 0.0f && finite(radius))) ||
            (tall && !(height > 0.0f && finite(height)))) {
            warn_once(m, "RenderSystem: MeshRenderer on '" + m.object().name() +
                             "' needs finite sizes and a radius and height above 0; not drawn");
            return {};
        }
        if (key.segments != 0 && (key.segments < 3 || key.segments > 128)) {
            warn_once(m, "RenderSystem: MeshRenderer on '" + m.object().name() + "' has " +
                             std::to_string(key.segments) + " segments; using " +
                             std::to_string(std::clamp(key.segments, 3, 128)));
            key.segments = std::clamp(key.segments, 3, 128);
        }
        if (m.mesh == MeshShapeKind::plane) key.subdivisions = std::clamp(key.subdivisions, 1, 256);
        int rings = 0;  // capsules: per cap
        if (round) {
            const int full = key.segments ? key.segments : m.mesh == MeshShapeKind::capsule ? 16 : 24;
            const int half = std::max(full / 2, 3);
            // How far the half-segment outline lies inside the full one, in pixels where the shape
            // comes closest to the camera.
            const float s = render_detail::max_scale(world);
            const float extent = std::max(radius, tall ? height * 0.5f : 0.0f) * s;
            const float near = glm::length(glm::vec3(world[3]) - eye) - extent;
            const float stray =
                radius * s *
                (std::cos(pi / static_cast<float>(full)) - std::cos(pi / static_cast<float>(half)));
            const bool coarse = half < full && near > 0.0f && stray * pixels_per_metre < coarse_pixels * near;
            key.segments = coarse ? half : full;
            rings = coarse ? 3 : 6;
        }
        switch (key.kind) {
            case MeshShapeKind::box:
                scale = glm::abs(size);
                break;
            case MeshShapeKind::plane:
                scale = {std::abs(size.x), 1.0f, std::abs(size.z)};
                break;
            case MeshShapeKind::sphere:
                scale = glm::vec3(radius);
                break;
            case MeshShapeKind::capsule:
                // The caps stay round only under a uniform scale.
                key.height = std::max(height / radius, 2.0f);
                scale = glm::vec3(radius);
                break;
            case MeshShapeKind::cylinder:
            case MeshShapeKind::cone:
                scale = {radius, height, radius};
                break;
            case MeshShapeKind::terrain:
                scale = glm::vec3(1.0f);
                break;
        }
        auto it = meshes.find(key);
        if (it == meshes.end()) {
            const int seg = key.segments;  // 0 for boxes and planes
            MeshData data;
            switch (key.kind) {
                case MeshShapeKind::box:
                    data = make_box(glm::vec3(1.0f));
                    break;
                case MeshShapeKind::sphere:
                    data = make_sphere(1.0f, seg, std::max(seg * 2 / 3, 2));
                    break;
                case MeshShapeKind::capsule:
                    data = make_capsule(1.0f, key.height, seg, rings);
                    break;
                case MeshShapeKind::cylinder:
                    data = make_cylinder(1.0f, 1.0f, seg);
                    break;
                case MeshShapeKind::cone:
                    data = make_cone(1.0f, 1.0f, seg);
                    break;
                case MeshShapeKind::plane:
                    data = make_plane(glm::vec2(1.0f), key.subdivisions);
                    break;
                case MeshShapeKind::terrain:
                    break;
            }
            it = meshes.emplace(key, Entry{renderer.create_mesh(data), frame}).first;
        }
        it->second.last_used = frame;
        return it->second.id;
    }

    Terrain* terrain(const MeshRenderer& m) {
        Seen& seen = seen_terrains[m.id()];
        if (seen.last_used == 0 || !same_terrain(seen.def, m.terrain)) {
            seen.def = m.terrain;
            seen.problem = terrain_problem(m.terrain);
            seen.hash = seen.problem.empty() ? terrain_hash(m.terrain) : 0;
        }
        seen.last_used = frame;
        if (!seen.problem.empty()) {
            warn_once(m, "RenderSystem: MeshRenderer on '" + m.object().name() + "': " + seen.problem +
                             "; not drawn");
            return nullptr;
        }
        const std::uint64_t h = seen.hash;
        auto it = terrains.find(h);
        if (it == terrains.end()) {
            Terrain t;
            t.grid.columns = m.terrain.columns;
            t.grid.rows = m.terrain.rows;
            t.grid.cell_size = m.terrain.cell_size;
            t.grid.heights = terrain_heights(m.terrain);
            for (int r0 = 0; r0 < t.grid.rows - 1; r0 += tile_cells) {
                for (int c0 = 0; c0 < t.grid.columns - 1; c0 += tile_cells) {
                    Tile tile;
                    tile.column = c0;
                    tile.row = r0;
                    tile.columns = std::min(tile_cells, t.grid.columns - 1 - c0) + 1;
                    tile.rows = std::min(tile_cells, t.grid.rows - 1 - r0) + 1;
                    float lo = std::numeric_limits<float>::max(), hi = -lo;
                    for (int r = r0; r < r0 + tile.rows; ++r)
                        for (int c = c0; c < c0 + tile.columns; ++c) {
                            const float y = t.grid.heights[static_cast<std::size_t>(r) * t.grid.columns + c];
                            lo = std::min(lo, y);
                            hi = std::max(hi, y);
                        }
                    tile.centre = {(c0 + (tile.columns - 1) * 0.5f) * t.grid.cell_size, (lo + hi) * 0.5f,
                                   (r0 + (tile.rows - 1) * 0.5f) * t.grid.cell_size};
                    t.tiles.push_back(tile);
                }
            }
            it = terrains.emplace(h, std::move(t)).first;
        }
        it->second.last_used = frame;
        return &it->second;
    }

    MeshId tile_mesh(Renderer& renderer, Terrain& t, Tile& tile, int level) {
        // A coarser step needs enough cells left to be worth it.
        while (level > 0 && std::min(tile.columns, tile.rows) - 1 < 4 * (1 << level)) --level;
        const int step = 1 << level;
        MeshId& id = tile.by_step[level];
        if (!id || !renderer.is_alive(id)) {
            TerrainTile tt;
            tt.column = tile.column;
            tt.row = tile.row;
            tt.columns = tile.columns;
            tt.rows = tile.rows;
            tt.step = step;
            tt.skirt = level > 0 ? t.grid.cell_size * static_cast<float>(step) : 0.0f;
            id = renderer.create_mesh(make_terrain(t.grid, tt));
        }
        return id;
    }

    void evict(Renderer& renderer) {
        if (frame % evict_every != 0) return;
        for (auto it = meshes.begin(); it != meshes.end();) {
            if (frame - it->second.last_used > evict_after) {
                renderer.destroy_mesh(it->second.id);
                it = meshes.erase(it);
            } else {
                ++it;
            }
        }
        std::erase_if(seen_terrains,
                      [&](const auto& kv) { return frame - kv.second.last_used > evict_after; });
        for (auto it = terrains.begin(); it != terrains.end();) {
            if (frame - it->second.last_used > evict_after) {
                for (Tile& tile : it->second.tiles)
                    for (MeshId id : tile.by_step) renderer.destroy_mesh(id);
                it = terrains.erase(it);
            } else {
                ++it;
            }
        }
    }

    /// Marks the meshes on `o` and below as casting no shadow this frame.
    void take_shadows(Object& o) {
        for (const auto& up : o.components()) {
            Component& comp = *up;
            if (typeid(comp) == typeid(MeshRenderer))
                static_cast<MeshRenderer&>(comp).no_shadow_frame_ = frame;
        }
        for (Object* child : o.children()) take_shadows(*child);
    }

    std::size_t count() const {
        std::size_t n = blob ? 1 : 0;
        for (const auto& [k, e] : meshes) n += e.id ? 1 : 0;
        for (const auto& [k, t] : terrains)
            for (const Tile& tile : t.tiles)
                for (MeshId id : tile.by_step) n += id ? 1 : 0;
        return n;
    }
};

RenderSystem::RenderSystem(std::unique_ptr<Renderer> renderer)
    : renderer_(std::move(renderer)), cache_(std::make_unique<Cache>()) {
    if (!renderer_) renderer_ = std::make_unique<NullRenderer>();
    builds_frames_ = dynamic_cast<NullRenderer*>(renderer_.get()) == nullptr;
}

void RenderSystem::track(Component& component, bool live) {
    // Before the first use the seeding walk finds everything anyway.
    if (cache_->seeded) cache_->track(component, live);
}

RenderSystem::~RenderSystem() {
    // The renderer frees its meshes with itself; the cache only names them.
    cache_.reset();
    renderer_.reset();
}

RenderSystem* RenderSystem::of(const World& world) {
    return world.get_system<RenderSystem>();
}

void RenderSystem::set_target_size(glm::ivec2 pixels) {
    if (pixels.x < 1 || pixels.y < 1 || pixels.x > max_target_side || pixels.y > max_target_side) {
        log_error("RenderSystem::set_target_size: a target needs 1 to " + std::to_string(max_target_side) +
                  " pixels a side; got " + std::to_string(pixels.x) + " x " + std::to_string(pixels.y) +
                  "; keeping " + std::to_string(target_size_.x) + " x " + std::to_string(target_size_.y));
        return;
    }
    target_size_ = pixels;
}

void RenderSystem::set_resolution_scale(float scale) {
    if (!std::isfinite(scale) || scale <= 0.0f) {
        log_error(
            "RenderSystem::set_resolution_scale: a scale needs to be above 0 (0.25 to 1 are used); got " +
            std::to_string(scale) + "; keeping " + std::to_string(resolution_scale_));
        return;
    }
    resolution_scale_ = std::clamp(scale, 0.25f, 1.0f);
}

void RenderSystem::set_shadow_quality(ShadowQuality quality) {
    shadow_quality_ = quality;
}

void RenderSystem::set_active_camera(Ref<Object> camera) {
    chosen_camera_ = camera;
}

namespace {

/// On an object being destroyed, or below one (destruction waits for the frame's end).
bool going(const Object& o) {
    for (const Object* cur = &o; cur; cur = cur->parent())
        if (cur->is_destroying()) return true;
    return false;
}

/// Sibling indices from the root down, the root's among the world's roots.
void hierarchy_path(const World& world, const Object& o, std::vector<int>& out) {
    out.clear();
    const Object* cur = &o;
    for (; cur->parent(); cur = cur->parent()) out.push_back(cur->sibling_index());
    const auto& roots = world.roots();
    out.push_back(static_cast<int>(std::find(roots.begin(), roots.end(), cur) - roots.begin()));
    std::reverse(out.begin(), out.end());
}

/// Usable components of a list (not on an object being destroyed), in hierarchy order.
template <class T>
void in_hierarchy_order(const World& world, const std::vector<T*>& list, std::vector<T*>& out) {
    out.clear();
    for (T* c : list)
        if (!going(c->object())) out.push_back(c);
    if (out.size() < 2) return;
    std::vector<std::pair<std::vector<int>, T*>> keyed;
    for (T* c : out) {
        keyed.emplace_back(std::vector<int>{}, c);
        hierarchy_path(world, c->object(), keyed.back().first);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = keyed[i].second;
}

/// The choice documented on Camera, from what a walk found.
struct ViewChoice {
    Camera* camera = nullptr;
    Object* object = nullptr;  // a plain object seen through with default settings
};

template <class Tagged>
ViewChoice choose(Object* chosen, const std::vector<Camera*>& cameras, Tagged tagged) {
    ViewChoice out;
    if (chosen && chosen->active_in_hierarchy() && !chosen->is_destroying()) {
        for (Camera* c : chosen->get_components<Camera>())
            if (c->enabled()) {
                out.camera = c;
                return out;
            }
        out.object = chosen;
        return out;
    }
    for (Camera* c : cameras) {
        if (!out.camera || c->depth > out.camera->depth ||
            (c->depth == out.camera->depth && c->object().compare_tag("MainCamera") &&
             !out.camera->object().compare_tag("MainCamera")))
            out.camera = c;
    }
    if (!out.camera) out.object = tagged();
    return out;
}

CameraView plain_view(const Object* o) {
    CameraView v;
    if (o) {
        v.position = o->position();
        v.rotation = o->rotation();
    }
    return v;
}

}  // namespace

Camera* RenderSystem::active_camera(const World& world) const {
    Cache& c = *cache_;
    c.seed(world);
    in_hierarchy_order(world, c.cameras, c.usable_cameras);
    return choose(chosen_camera_.get(), c.usable_cameras, [&] { return world.find_with_tag("MainCamera"); })
        .camera;
}

CameraView RenderSystem::active_view(const World& world) const {
    Cache& c = *cache_;
    c.seed(world);
    in_hierarchy_order(world, c.cameras, c.usable_cameras);
    const ViewChoice v =
        choose(chosen_camera_.get(), c.usable_cameras, [&] { return world.find_with_tag("MainCamera"); });
    return v.camera ? v.camera->view() : plain_view(v.object);
}

Camera* RenderSystem::main_camera(const World& world) const {
    Cache& c = *cache_;
    c.seed(world);
    in_hierarchy_order(world, c.cameras, c.usable_cameras);
    for (Camera* cam : c.usable_cameras)
        if (cam->object().compare_tag("MainCamera")) return cam;
    return nullptr;
}

const RenderFrame& RenderSystem::build_frame(World& world) {
    Cache& c = *cache_;
    ++c.frame;
    c.seed(world);
    in_hierarchy_order(world, c.cameras, c.usable_cameras);
    in_hierarchy_order(world, c.lights, c.usable_lights);

    std::vector<MeshDraw> meshes = std::move(frame_.meshes);
    std::vector<UiItem> ui = std::move(frame_.ui);
    meshes.clear();
    ui.clear();
    frame_ = RenderFrame{};
    frame_.target_size = target_size_;
    frame_.resolution_scale = resolution_scale_;
    frame_.left_handed = true;
    frame_.canvas_scale = 1.0f;

    // Camera.
    const ViewChoice choice =
        choose(chosen_camera_.get(), c.usable_cameras, [&] { return world.find_with_tag("MainCamera"); });
    if (choice.camera) {
        frame_.camera = choice.camera->view();
    } else {
        frame_.camera = plain_view(choice.object);
        if (!choice.object && (!c.warned_camera || c.warned_camera_scene != world.active_scene_name())) {
            log_info("RenderSystem: scene '" + world.active_scene_name() +
                     "' has no camera; drawing from the origin along +z");
            c.warned_camera = true;
            c.warned_camera_scene = world.active_scene_name();
        }
    }

    // Lights: the first two; none at all keeps the renderer's default sun.
    if (!c.usable_lights.empty()) {
        for (std::size_t i = 0; i < frame_.lights.size(); ++i) {
            DirectionalLight& l = frame_.lights[i];
            if (i >= c.usable_lights.size()) {
                l.intensity = 0.0f;
                continue;
            }
            const Light& src = *c.usable_lights[i];
            l.direction = src.direction();
            l.colour = glm::clamp(rgb(src.colour), glm::vec3(0.0f), glm::vec3(64.0f));
            l.intensity = finite(src.intensity) ? std::max(src.intensity, 0.0f) : 0.0f;
        }
    }

    std::vector<SceneEnvironment*> environments;
    in_hierarchy_order(world, c.environments, environments);
    if (const SceneEnvironment* e = environments.empty() ? nullptr : environments.front()) {
        frame_.ambient = rgb(e->ambient);
        frame_.sky.enabled = e->sky;
        frame_.sky.top = rgb(e->sky_top);
        frame_.sky.horizon = rgb(e->sky_horizon);
        frame_.clear_colour = rgb(e->clear_colour);
        frame_.fog.enabled = e->fog;
        frame_.fog.colour = rgb(e->fog_colour);
        frame_.fog.start = e->fog_start;
        frame_.fog.end = e->fog_end > e->fog_start ? e->fog_end : e->fog_start + 1.0f;
        frame_.shadows.quality = e->shadows;
        if (shadow_quality_ && e->shadows != ShadowQuality::off) frame_.shadows.quality = *shadow_quality_;
        frame_.shadows.distance = e->shadow_distance;
        frame_.shadows.strength =
            std::clamp(finite(e->shadow_strength) ? e->shadow_strength : 0.75f, 0.0f, 1.0f);
    }

    // Blob shadows: far figures leave the shadow map (their many parts cost a second pass) and
    // get a soft disc at their feet instead.
    const glm::vec3 eye = frame_.camera.position;
    const float fov =
        std::clamp(finite(frame_.camera.fov_y_degrees) ? frame_.camera.fov_y_degrees : 60.0f, 1.0f, 179.0f);
    const float pixels_per_metre =
        0.5f * static_cast<float>(frame_.target_size.y) / std::tan(glm::radians(fov) * 0.5f);
    std::vector<MeshDraw> blobs;
    if (frame_.shadows.quality != ShadowQuality::off) {
        for (BlobShadow* b : c.blob_shadows) {
            Object& o = b->object();
            if (going(o)) continue;
            const glm::vec3 at = o.position();
            const float reach = finite(b->cast_distance) ? std::max(b->cast_distance, 0.0f) : 0.0f;
            if (!finite(at) || glm::length(at - eye) <= reach) continue;
            c.take_shadows(o);
            const float radius = finite(b->radius) ? b->radius : 0.0f;
            const float darkness = finite(b->darkness) ? std::clamp(b->darkness, 0.0f, 1.0f) : 0.0f;
            const float alpha = std::min(darkness * frame_.shadows.strength, 0.95f);  // stays blended
            if (!(radius > 0.0f) || !(alpha > 0.0f)) continue;
            if (!c.blob || !renderer_->is_alive(c.blob)) c.blob = renderer_->create_mesh(make_blob(24));
            MeshDraw d;
            d.mesh = c.blob;
            // Lifted a little off the ground it stands on, so it does not flicker into it.
            d.world = glm::scale(glm::translate(glm::mat4(1.0f), at + glm::vec3(0.0f, 0.03f, 0.0f)),
                                 glm::vec3(radius, 1.0f, radius));
            d.material.base_colour = glm::vec3(0.0f);
            d.material.alpha = alpha;
            d.material.unlit = true;
            d.cast_shadows = false;
            if (d.mesh) blobs.push_back(d);
        }
    }

    // Meshes.
    for (MeshRenderer* m : c.mesh_renderers) {
        if (going(m->object())) continue;
        const glm::mat4 world_matrix = m->object().world_matrix();
        MeshDraw d;
        d.world = world_matrix;
        d.material = m->material();
        d.cast_shadows = m->cast_shadows && m->no_shadow_frame_ != c.frame;
        if (m->mesh != MeshShapeKind::terrain) {
            glm::vec3 scale(1.0f);
            d.mesh = c.primitive(*renderer_, *m, world_matrix, eye, pixels_per_metre, scale);
            if (!d.mesh) continue;
            d.world = glm::scale(world_matrix, scale);
            meshes.push_back(d);
            continue;
        }
        Cache::Terrain* t = c.terrain(*m);
        if (!t) continue;
        for (Cache::Tile& tile : t->tiles) {
            const glm::vec3 centre(world_matrix * glm::vec4(tile.centre, 1.0f));
            const float distance = glm::length(centre - eye);
            const int level = distance <= lod_near ? 0 : distance <= lod_far ? 1 : 2;
            d.mesh = c.tile_mesh(*renderer_, *t, tile, level);
            if (d.mesh) meshes.push_back(d);
        }
    }
    meshes.insert(meshes.end(), blobs.begin(), blobs.end());
    frame_.meshes = std::move(meshes);

    // Lines.
    for (LineRenderer* l : c.line_renderers) {
        if (l->points.size() < 2 || going(l->object())) continue;
        Line line;
        line.points = l->points;
        if (!l->use_world_space)
            for (glm::vec3& p : line.points) p = l->object().transform_point(p);
        line.width = l->width;
        line.end_width = l->end_width;
        line.colour = l->colour;
        line.end_colour = l->end_colour;
        line.depth_test = l->depth_test;
        frame_.lines.push_back(std::move(line));
    }

    // The interface, in the target's pixels.
    for (const UiDrawItem& item : build_ui_draw_list(world)) {
        if (item.kind == UiDrawKind::image) {
            UiQuad q;
            q.rect = to_rect(item.rect);
            q.colour = item.colour;
            q.sprite = item.sprite;
            q.uv = item.uv;
            q.sliced = item.sliced;
            q.rotation_degrees = item.rotation_degrees;
            q.clip = item.clipped;
            q.clip_rect = to_rect(item.clip);
            ui.emplace_back(std::in_place_type<UiQuad>, std::move(q));
        } else {
            UiText t;
            t.text = item.text;
            t.rect = to_rect(item.rect);
            t.font_size = item.font_size;
            t.colour = item.colour;
            t.align = horizontal(item.alignment);
            t.valign = vertical(item.alignment);
            t.rich = item.rich;
            t.wrap = item.wrap;
            t.clip = item.clipped;
            t.clip_rect = to_rect(item.clip);
            ui.emplace_back(std::in_place_type<UiText>, std::move(t));
        }
    }
    frame_.ui = std::move(ui);

    c.evict(*renderer_);
    return frame_;
}

void RenderSystem::end_frame(World& world) {
    if (builds_frames_) {
        build_frame(world);
        renderer_->render(frame_);
    }
    ++frames_drawn_;
}

// Render components tell the world's system when they become live and when they stop.
void Camera::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void Camera::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}
void Light::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void Light::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}
void MeshRenderer::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void MeshRenderer::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}
void LineRenderer::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void LineRenderer::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}
void BlobShadow::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void BlobShadow::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}

void SceneEnvironment::on_enable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, true);
}
void SceneEnvironment::on_disable() {
    if (RenderSystem* rs = RenderSystem::of(world())) rs->track(*this, false);
}

bool RenderSystem::save_frame_png(const std::string& path) const {
    if (frames_drawn_ == 0) {
        log_error("RenderSystem::save_frame_png: nothing has been drawn yet; '" + path + "' not written");
        return false;
    }
    return write_png(path, grab_frame());
}

std::size_t RenderSystem::cached_mesh_count() const {
    return cache_->count();
}

}  // namespace engine
