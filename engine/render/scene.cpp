// The render components of scene objects and their scene-file fields.
//
// Cameras compute their matrices with the planner's own setup_view, so a point the game projects
// with world_to_screen_point lands on the pixel the renderer draws it at, and a ray from
// screen_point_to_ray passes through what is drawn under the finger.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/render/render_internal.h"

namespace engine {

namespace {

// One accepted spelling and the number that read_named casts to the target enum, so each value has
// to equal that of the enumerator it stands for.
struct Named {
    const char* name;
    int value;
};

// Looks up a JSON string in a table of names. The match is exact, so case matters. N is deduced
// from the array, so a new table entry is picked up by both loops without further change. On
// failure it reports to ctx, returns false and leaves out untouched, so the caller's previous
// value survives.
template <class E, std::size_t N>
bool read_named(const nlohmann::json& j, E& out, LoadContext& ctx, const std::string& path,
                const Named (&names)[N], const char* what) {
    std::string list;
    // Built before the first check because both error messages quote it; for the shadow table it
    // reads "off", "low", "high".
    for (const Named& n : names) list += std::string(list.empty() ? "" : ", ") + "\"" + n.name + "\"";
    std::string text;
    if (!detail::read_string(j, text)) {
        ctx.error(path, std::string("expected a ") + what + " name (" + list + "), got " +
                            detail::json_type_name(j));
        return false;
    }
    for (const Named& n : names) {
        if (text == n.name) {
            out = static_cast<E>(n.value);
            return true;
        }
    }
    ctx.error(path, "unknown " + std::string(what) + " '" + text + "' (" + list + ")");
    return false;
}

// These numbers become ShadowQuality values by a plain cast, so they must be changed together with
// the enum; the compiler does not notice a mismatch.
constexpr Named shadow_names[] = {{"off", 0}, {"low", 1}, {"high", 2}};
constexpr Named shape_names[] = {{"box", 0},  {"sphere", 1}, {"capsule", 2}, {"cylinder", 3},
                                 {"cone", 4}, {"plane", 5},  {"terrain", 6}};

glm::vec3 rgb(glm::vec4 c) {
    return glm::vec3(c);
}

}  // namespace

bool FieldCodec<ShadowQuality, void>::read(const nlohmann::json& j, ShadowQuality& out, LoadContext& ctx,
                                           const std::string& path) {
    return read_named(j, out, ctx, path, shadow_names, "shadow quality");
}

bool FieldCodec<MeshShapeKind, void>::read(const nlohmann::json& j, MeshShapeKind& out, LoadContext& ctx,
                                           const std::string& path) {
    return read_named(j, out, ctx, path, shape_names, "mesh");
}

// ---------------------------------------------------------------------------------------------
// Camera

CameraView Camera::view() const {
    // The pose is read from the object on each call and nothing is cached, so a moved object gives
    // a new view at once.
    CameraView v;
    v.position = object().position();
    v.rotation = object().rotation();
    v.fov_y_degrees = field_of_view;
    v.near_plane = near_clip_plane;
    v.far_plane = far_clip_plane;
    v.viewport = viewport_rect;
    return v;
}

namespace {

// Without a RenderSystem the size falls back to 1280 by 720, so the camera functions below still
// have a definite target to project onto.
glm::ivec2 target_of(const World& world) {
    const RenderSystem* rs = RenderSystem::of(world);
    return rs ? rs->target_size() : glm::ivec2(1280, 720);
}

}  // namespace

// The viewport from setup_view holds its origin in x and y and its size in pixels in z and w; only
// the size is returned.
glm::vec2 Camera::pixel_size() const {
    const auto setup = render_detail::setup_view(view(), target_of(world()), true);
    return glm::vec2(setup.viewport.z, setup.viewport.w);
}

float Camera::aspect() const {
    const glm::vec2 p = pixel_size();
    return p.x / p.y;
}

// Returns the pixel position in x and y, counted from the target's origin and not the viewport's,
// and the distance along the view direction in z. A negative z marks a point behind the eye; x and
// y are still filled in for it, so callers need to look at z as well.
glm::vec3 Camera::world_to_screen_point(glm::vec3 p) const {
    const auto s = render_detail::setup_view(view(), target_of(world()), true);
    const glm::vec4 clip = s.projection * s.view * glm::vec4(p, 1.0f);
    // Measured along forward, not straight to the point: with a unit forward, a point 3 ahead and
    // 4 to the side has depth 3, not 5.
    const float depth = glm::dot(p - s.eye, s.forward);
    // Dividing by a w this close to zero would give infinite or NaN coordinates, so such a point
    // is placed at the centre of the viewport with its real depth.
    if (std::abs(clip.w) < 1e-9f)
        return {s.viewport.x + s.viewport.z * 0.5f, s.viewport.y + s.viewport.w * 0.5f, depth};
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    // Maps -1..1 onto the viewport without flipping y. With origin 0 and width 1280, an x of 0.5
    // becomes (0.25 + 0.5) * 1280 = 960.
    const glm::vec2 screen =
        glm::vec2(s.viewport.x, s.viewport.y) + (ndc * 0.5f + 0.5f) * glm::vec2(s.viewport.z, s.viewport.w);
    return {screen, depth};
}

// Runs world_to_screen_point backwards: pixel to -1..1 coordinates, then two points at opposite
// ends of the clip depth range are taken back to world space and joined. Both methods must use the
// same setup_view arguments and matrix product, or picking drifts away from projection.
ViewRay Camera::screen_point_to_ray(glm::vec2 screen) const {
    const auto s = render_detail::setup_view(view(), target_of(world()), true);
    glm::vec2 ndc = (screen - glm::vec2(s.viewport.x, s.viewport.y)) / glm::vec2(s.viewport.z, s.viewport.w);
    ndc = ndc * 2.0f - 1.0f;
    // A viewport with zero width or height makes the division above infinite or NaN; the ray then
    // goes through the centre.
    if (!std::isfinite(ndc.x) || !std::isfinite(ndc.y)) ndc = glm::vec2(0.0f);
    const glm::mat4 inverse = glm::inverse(s.projection * s.view);
    glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    // The inverse projection leaves a w other than 1, so each point has to be divided by its own w
    // before the two can be subtracted.
    a /= a.w;
    b /= b.w;
    ViewRay ray;
    // The ray starts at the point with clip depth -1, not at the eye, so distances along it are
    // counted from there.
    ray.origin = glm::vec3(a);
    const glm::vec3 d = glm::vec3(b) - glm::vec3(a);
    const float len = glm::length(d);
    // If the two points coincide or the length overflows there is no usable direction, so the
    // camera's forward is used in place of a division by zero.
    ray.direction = len > 1e-9f && std::isfinite(len) ? d / len : s.forward;
    return ray;
}

// A RenderSystem, when there is one, decides alone, even if its answer is null. Otherwise the
// first active and enabled Camera on an object tagged MainCamera wins, in the order the lookup
// returns them. Callers must handle null.
Camera* main_camera(const World& world) {
    if (const RenderSystem* rs = RenderSystem::of(world)) return rs->main_camera(world);
    for (Object* o : world.find_all_with_tag("MainCamera")) {
        for (Camera* c : o->get_components<Camera>())
            if (c->is_active_and_enabled()) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// MeshRenderer

Material MeshRenderer::material() const {
    Material m;
    m.base_colour = rgb(colour);
    // The two opacities multiply, so a colour alpha of 0.5 with alpha 0.5 gives 0.25. This lets
    // alpha fade a mesh without changing its colour.
    m.alpha = colour.a * alpha;
    m.emissive = rgb(emissive);
    m.unlit = unlit;
    return m;
}

// ---------------------------------------------------------------------------------------------
// Registration

void register_render_types() {
    // The quoted names are the keys used in scene files. A C++ member can be renamed freely, but
    // changing a quoted name stops existing scenes from matching it.
    TypeBuilder<Camera>("Camera")
        .field("fieldOfView", &Camera::field_of_view)
        .field("nearClipPlane", &Camera::near_clip_plane)
        .field("farClipPlane", &Camera::far_clip_plane)
        .field("depth", &Camera::depth)
        .field("viewportRect", &Camera::viewport_rect);

    TypeBuilder<Light>("Light").field("colour", &Light::colour).field("intensity", &Light::intensity);

    TypeBuilder<MeshRenderer>("MeshRenderer")
        .field("mesh", &MeshRenderer::mesh)
        .field("size", &MeshRenderer::size)
        .field("radius", &MeshRenderer::radius)
        .field("height", &MeshRenderer::height)
        .field("segments", &MeshRenderer::segments)
        .field("subdivisions", &MeshRenderer::subdivisions)
        .field("terrain", &MeshRenderer::terrain)
        .field("colour", &MeshRenderer::colour)
        .field("alpha", &MeshRenderer::alpha)
        .field("emissive", &MeshRenderer::emissive)
        .field("unlit", &MeshRenderer::unlit)
        .field("castShadows", &MeshRenderer::cast_shadows);

    TypeBuilder<BlobShadow>("BlobShadow")
        .field("radius", &BlobShadow::radius)
        .field("castDistance", &BlobShadow::cast_distance)
        .field("darkness", &BlobShadow::darkness);

    TypeBuilder<LineRenderer>("LineRenderer")
        .field("points", &LineRenderer::points)
        .field("useWorldSpace", &LineRenderer::use_world_space)
        .field("width", &LineRenderer::width)
        .field("endWidth", &LineRenderer::end_width)
        .field("colour", &LineRenderer::colour)
        .field("endColour", &LineRenderer::end_colour)
        .field("depthTest", &LineRenderer::depth_test);

    TypeBuilder<SceneEnvironment>("SceneEnvironment")
        .field("ambient", &SceneEnvironment::ambient)
        .field("sky", &SceneEnvironment::sky)
        .field("skyTop", &SceneEnvironment::sky_top)
        .field("skyHorizon", &SceneEnvironment::sky_horizon)
        .field("clearColour", &SceneEnvironment::clear_colour)
        .field("fog", &SceneEnvironment::fog)
        .field("fogColour", &SceneEnvironment::fog_colour)
        .field("fogStart", &SceneEnvironment::fog_start)
        .field("fogEnd", &SceneEnvironment::fog_end)
        .field("shadows", &SceneEnvironment::shadows)
        .field("shadowDistance", &SceneEnvironment::shadow_distance)
        .field("shadowStrength", &SceneEnvironment::shadow_strength);
}

}  // namespace engine
