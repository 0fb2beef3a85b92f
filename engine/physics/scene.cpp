// Design notes for physics on scene objects.
//
// Keys. Every service body, collider and character carries its component's entity id as its
// user key. Events and queries map back through the core's slot table, so a component that
// has gone since reads as null and gets nothing.
//
// Owners. A collider belongs to the nearest Body with a service body on its object or an
// ancestor; without one it is static. The collider remembers the chain of objects from its own
// up to that owner (or to the root) and compares parent pointers each step, so a reparented
// collider finds its owner again; a Body that comes re-homes the colliders below it at once,
// one that goes leaves them static where they are (the service does that) until the next sync
// finds their owners, so a whole hierarchy being destroyed does no needless rebuilding.
//
// Poses. Before each step, objects moved by code since the last step push their pose: a
// kinematic body is moved there (pushing what it meets), a dynamic body teleports, a static
// collider moves, a collider on a child object of its body changes its offset. After the step,
// dynamic bodies write their poses to their objects, parents before children, since moving a
// parent object moves its children. A body that did not move is not written.
//
// Scale. Colliders take their object's world scale as the shape's scale (spheres the largest
// axis, capsules the largest cross axis for the radius), and the sweep point of a body is
// object-local, so an arrow scaled up after its release still sweeps from its tip.
//
// Contacts. After the step the service's enter list is copied and delivered in its order
// (sweeps first, in path order). Each side is resolved when its turn comes: a side whose
// component lost its service object meanwhile (disabled by an earlier handler) gets nothing.
// Events go to the collider's own object (Object::dispatch_contact); `other_body` names the
// other side's body object, which may be an ancestor.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/scene_impl.h"

namespace engine {

namespace {

// Floor for each axis of a shape's scale, so a flattened or zero-scaled object still hands the
// service a shape with some thickness.
constexpr float min_scale = 1e-4f;

// Compares squared lengths, so 1e-12 means a distance of one millionth of a unit. A NaN on either
// side makes the test false, which callers treat as moved.
bool same_position(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d = a - b;
    return glm::dot(d, d) <= 1e-12f;
}

// q and -q are the same rotation, so b is tried with both signs and the smaller gap counts.
// Without the second try, a sign flip alone would look like a turn and push a pose for nothing.
bool same_rotation(glm::quat a, glm::quat b) {
    auto gap = [](glm::quat p, glm::quat q) {
        return std::max({std::abs(p.x - q.x), std::abs(p.y - q.y), std::abs(p.z - q.z), std::abs(p.w - q.w)});
    };
    return std::min(gap(a, b), gap(a, -b)) <= 1e-6f;
}

// Drops the sign and applies the floor: (-2, 0, 1) becomes (2, 0.0001, 1). Mirroring is lost here,
// so code that needs it must read lossy_scale() itself, as append_triangles() does.
glm::vec3 usable_scale(glm::vec3 s) {
    return glm::max(glm::abs(s), glm::vec3(min_scale));
}

// The isfinite test also turns away infinity, which would pass v > 0 alone; NaN fails both tests.
bool positive(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Ending for log messages that names the object, so a warning can be traced to the scene.
std::string where(const Component& c) {
    return " ('" + c.object().name() + "')";
}

/// The Body on the object that has a service body now, if any.
Body* live_body(const Object& o) {
    // An object may hold a Body that is disabled or that the service refused; those have no id and
    // are passed over, so callers can use the result's id at once.
    for (const auto& c : o.components())
        if (auto* b = dynamic_cast<Body*>(c.get()))
            if (b->body_id()) return b;
    return nullptr;
}

// Key 0 stands for no component. The cast gives null if the id now resolves to an entity that is
// not a component.
Component* component_by_key(std::uint64_t key) {
    if (key == 0) return nullptr;
    return dynamic_cast<Component*>(detail::lookup_entity(key));
}

/// BodyPose of the collider's centre relative to its body's object.
void relative_pose(const Object& body_object, const Object& object, glm::vec3 center, glm::vec3& offset,
                   glm::quat& rotation) {
    const glm::quat inverse = glm::inverse(body_object.rotation());
    // The object's own scale is applied before its rotation, and the body object's scale is not
    // divided out, so the offset is in world lengths along the body's axes. With an unrotated body
    // at x = 10, a child at x = 12 with scale 2 and centre (1, 0, 0) lies at 12 + 2 * 1 = 14, so
    // its offset is (4, 0, 0).
    const glm::vec3 centre = object.position() + object.rotation() * (object.lossy_scale() * center);
    offset = inverse * (centre - body_object.position());
    rotation = inverse * object.rotation();
}

// Transforms all eight corners, because after a rotation any of them can be the extreme one. A box
// from -1 to 1 turned 45 degrees about z reaches about 1.414 in x and y. The result encloses the
// turned box, so it can be larger than the shape itself.
Bounds world_bounds(const Object& o, const Bounds& local) {
    const glm::vec3 p = o.position();
    const glm::quat q = o.rotation();
    const glm::vec3 s = o.lossy_scale();
    Bounds out{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose max or min for x, y and z: i = 5 gives max.x, min.y, max.z.
        const glm::vec3 corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                               (i & 4) ? local.max.z : local.min.z);
        const glm::vec3 w = p + q * (s * corner);
        out.min = glm::min(out.min, w);
        out.max = glm::max(out.max, w);
    }
    return out;
}

}  // namespace

// =============================================================================================
// Body

void Body::on_enable() {
    // system_ must be set before add(), and stays null in a world without a PhysicsSystem. Then no
    // id is ever given, and the setters only store their values.
    system_ = PhysicsSystem::of(world());
    if (system_) system_->add(*this);
}

void Body::on_disable() {
    // remove() needs the service to read the last velocities and clear id_, so it runs before the
    // pointer is dropped. This order keeps the rule the methods here rely on: a set id_ means
    // system_ can be used.
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// Looks for a Body on the object first and then upwards, so a child such as a limb's collider
// object can stand for its whole body.
void Body::ignore_collisions_with(Object& other) {
    Body* body = other.get_component<Body>();
    if (!body) body = other.get_component_in_parent<Body>();
    if (!body || body == this) {
        log_warning("Body::ignore_collisions_with: '" + other.name() + "' has no other body" + where(*this));
        return;
    }
    // The pair is remembered even when one of the two has no service body now;
    // PhysicsSystem::add(Body&) applies it once both exist.
    ignored_.emplace_back(body);
    if (id_ && body->id_) system_->physics().set_bodies_collide(id_, body->id_, false);
}

void Body::set_mass(float kg) {
    if (!positive(kg)) {
        log_warning("Body::set_mass: mass must be above 0 kg" + where(*this) + "; unchanged");
        return;
    }
    // Stored as well as sent, since a body that is disabled and enabled again is built anew from
    // these fields. The other setters follow the same pattern.
    mass_ = kg;
    if (id_) system_->physics().set_mass(id_, kg);
}

void Body::set_use_gravity(bool use) {
    use_gravity_ = use;
    if (id_) system_->physics().set_use_gravity(id_, use);
}

// Switches in place, keeping the same service body, and then resets the synced pose, which
// sync_transforms() compares with the object to decide whether code moved it.
void Body::set_kinematic(bool kinematic) {
    if (kinematic_ == kinematic) return;
    kinematic_ = kinematic;
    if (!id_) return;
    PhysicsWorld& w = system_->physics();
    const Object& o = object();
    if (!kinematic) {
        // Leave from where the animation put the object this frame, not from the last step.
        w.move_kinematic(id_, o.position(), o.rotation());
        w.set_kinematic(id_, false);
        // Marks the object's pose as already pushed. Otherwise the next sync would see a
        // difference and teleport the body that has just become dynamic.
        synced_position_ = o.position();
        synced_rotation_ = o.rotation();
    } else {
        w.set_kinematic(id_, true);
        // Takes the service's pose rather than the object's, so if code has moved the object since
        // the last step, the next sync sees the difference and moves the body there as a kinematic
        // one.
        const BodyPose p = w.pose(id_);
        synced_position_ = p.position;
        synced_rotation_ = p.rotation;
    }
}

void Body::set_constraints(std::uint32_t freeze) {
    // Bits outside Freeze::all are dropped, so the stored mask only holds known flags.
    constraints_ = freeze & Freeze::all;
    if (id_) system_->physics().set_constraints(id_, constraints_);
}

glm::vec3 Body::velocity() const {
    // While there is a service body its value is the true one, as the solver changes it. The field
    // serves before the first enable and after a disable, when remove() has saved the last
    // velocity in it.
    return id_ ? system_->physics().velocity(id_) : velocity_;
}

void Body::set_velocity(glm::vec3 velocity) {
    velocity_ = velocity;
    if (id_) system_->physics().set_velocity(id_, velocity);
}

glm::vec3 Body::angular_velocity() const {
    return id_ ? system_->physics().angular_velocity(id_) : angular_velocity_;
}

void Body::set_angular_velocity(glm::vec3 velocity) {
    angular_velocity_ = velocity;
    if (id_) system_->physics().set_angular_velocity(id_, velocity);
}

// Unlike a velocity, a force has no field to wait in, so without a service body it is lost, and
// the warning says so.
void Body::add_force(glm::vec3 force) {
    if (!id_) {
        log_warning("Body::add_force: no body now" + where(*this) +
                    " (inactive, or no PhysicsSystem); ignored");
        return;
    }
    system_->physics().add_force(id_, force);
}

void Body::set_ccd_radius(float radius) {
    if (!std::isfinite(radius) || radius < 0.0f) {
        log_warning("Body::set_ccd_radius: radius must be 0 or more" + where(*this) + "; unchanged");
        return;
    }
    ccd_radius_ = radius;
    if (id_) system_->physics().set_ccd_radius(id_, radius);
}

void Body::set_sweep(float radius, glm::vec3 point) {
    if (!std::isfinite(radius) || radius < 0.0f || !std::isfinite(point.x) || !std::isfinite(point.y) ||
        !std::isfinite(point.z)) {
        log_warning("Body::set_sweep: radius must be 0 or more and the point finite" + where(*this) +
                    "; unchanged");
        return;
    }
    sweep_radius_ = radius;
    sweep_point_ = point;
    // The point is kept unscaled and only its product is sent: (0, 0, 0.5) on an object scaled by
    // 2 goes out as (0, 0, 1). sync_transforms() sends it again when the scale changes, and add()
    // when the body is rebuilt.
    if (id_) system_->physics().set_sweep(id_, radius, point * usable_scale(object().lossy_scale()));
}

// A body without a service body counts as awake, not asleep.
bool Body::sleeping() const {
    return id_ && system_->physics().sleeping(id_);
}

int Body::set_ragdoll(Object& root, bool dynamic) {
    int switched = 0;
    // Parents first: a parent bone leaves from its animated pose before its children do.
    for (Body* b : root.get_components_in_children<Body>(true)) {
        // Skips bodies already in the wanted state: for dynamic = true a body whose is_kinematic()
        // is false does not match and is passed over. The count returned therefore holds only real
        // switches, and a second call with the same arguments returns 0.
        if (b->is_kinematic() != dynamic) continue;
        b->set_kinematic(!dynamic);
        ++switched;
    }
    return switched;
}

// =============================================================================================
// Colliders

void Collider::on_enable() {
    // Without a system no service collider is made, but bounds() and append_triangles() still
    // work, as they only read the object and the shape fields.
    system_ = PhysicsSystem::of(world());
    if (system_) system_->add(*this);
}

void Collider::on_disable() {
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

Body* Collider::attached_body() const {
    // body_ can keep an old owner after the service collider is gone, for example when a rebuild
    // was refused, so the id decides whether the answer still counts.
    return id_ ? body_.get() : nullptr;
}

// Turns the object's scale into one the shape can take. The base passes it through; sphere and
// capsule override it. Callers pass the result of usable_scale(), so the values are positive.
glm::vec3 Collider::shape_scale(glm::vec3 object_scale) const {
    return object_scale;
}

// Replaces the service collider after a change to something that is only given at creation. With
// id_ cleared, home() always goes down its creating path; if describe() refuses, the collider
// stays listed without a service object until a later rebuild succeeds.
void Collider::rebuild() {
    if (!system_) return;  // made when enabled
    if (system_->physics().valid(id_)) system_->physics().destroy_collider(id_);
    id_ = {};
    system_->home(*this);
}

void Collider::set_center(glm::vec3 center) {
    if (center_ == center) return;
    center_ = center;
    if (!id_) return;
    // The next sync sees the centre as a changed offset (same as a changed scale).
    synced_scale_ = glm::vec3(NAN);
}

void Collider::set_trigger(bool trigger) {
    if (trigger_ == trigger) return;
    trigger_ = trigger;
    rebuild();
}

void Collider::set_no_response(bool no_response) {
    if (no_response_ == no_response) return;
    no_response_ = no_response;
    rebuild();
}

void Collider::set_layer(std::uint32_t layer) {
    // The limit matches the 32 layers that apply_settings() walks through.
    if (layer > 31) {
        log_warning("Collider::set_layer: layers are 0..31" + where(*this) + "; unchanged");
        return;
    }
    if (layer_ == layer) return;
    layer_ = layer;
    rebuild();
}

Bounds Collider::bounds() const {
    // Read from the object's present pose, so it is right even before the next sync has pushed a
    // move to the service.
    return world_bounds(object(), local_bounds());
}

// Appends to what out already holds, in world space. Indices are shifted by the number of vertices
// there before, so several colliders can share one soup.
void Collider::append_triangles(TriangleSoup& out) const {
    TriangleSoup local;
    local_triangles(local);
    const Object& o = object();
    const glm::vec3 p = o.position();
    const glm::quat q = o.rotation();
    const glm::vec3 s = o.lossy_scale();
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    out.vertices.reserve(out.vertices.size() + local.vertices.size());
    for (const glm::vec3& v : local.vertices) out.vertices.push_back(p + q * (s * v));
    // An odd number of negative axes turns triangles inside out. Swapping the last two indices
    // restores the facing: with scale (-1, 1, 1) the product is -1 and (0, 1, 2) is written as (0,
    // 2, 1). Two negative axes cancel out and need no swap.
    const bool mirrored = s.x * s.y * s.z < 0.0f;
    out.indices.reserve(out.indices.size() + local.indices.size());
    // The bound i + 2 leaves out an incomplete triangle at the end rather than reading past it.
    for (std::size_t i = 0; i + 2 < local.indices.size(); i += 3) {
        out.indices.push_back(base + local.indices[i]);
        out.indices.push_back(base + local.indices[mirrored ? i + 2 : i + 1]);
        out.indices.push_back(base + local.indices[mirrored ? i + 1 : i + 2]);
    }
}

// --- Box, sphere, capsule --------------------------------------------------------------------

void BoxCollider::set_size(glm::vec3 size) {
    if (!positive(size.x) || !positive(size.y) || !positive(size.z)) {
        log_warning("BoxCollider::set_size: sizes must be above 0" + where(*this) + "; unchanged");
        return;
    }
    if (size_ == size) return;  // a rebuilt collider starts its contacts anew
    size_ = size;
    rebuild();
}

// Checks the size itself rather than relying on set_size(). Returning false makes home() stop
// before it creates anything, so the collider takes no part in the simulation.
bool BoxCollider::describe(ColliderDef& def) const {
    if (!positive(size_.x) || !positive(size_.y) || !positive(size_.z)) {
        log_error("BoxCollider: sizes must be above 0" + where(*this) + "; no collider");
        return false;
    }
    def.shape = ShapeType::box;
    // The service takes half sizes: a box of 2 x 1 x 4 goes out as (1, 0.5, 2). Neither centre nor
    // scale belongs here; home() fills them in for every shape.
    def.half_extents = 0.5f * size_;
    return true;
}

void BoxCollider::local_triangles(TriangleSoup& out) const {
    shapes::box(out, center(), size_);
}

Bounds BoxCollider::local_bounds() const {
    return {center() - 0.5f * size_, center() + 0.5f * size_};
}

void SphereCollider::set_radius(float radius) {
    if (!positive(radius)) {
        log_warning("SphereCollider::set_radius: radius must be above 0" + where(*this) + "; unchanged");
        return;
    }
    // An unchanged radius must not reach rebuild(), which would drop the collider's running
    // contacts.
    if (radius_ == radius) return;
    radius_ = radius;
    rebuild();
}

bool SphereCollider::describe(ColliderDef& def) const {
    if (!positive(radius_)) {
        log_error("SphereCollider: radius must be above 0" + where(*this) + "; no collider");
        return false;
    }
    def.shape = ShapeType::sphere;
    def.radius = radius_;
    return true;
}

void SphereCollider::local_triangles(TriangleSoup& out) const {
    shapes::sphere(out, center(), radius_);
}

Bounds SphereCollider::local_bounds() const {
    return {center() - glm::vec3(radius_), center() + glm::vec3(radius_)};
}

// A sphere cannot stretch, so every axis gets the largest factor: (1, 3, 2) becomes (3, 3, 3).
glm::vec3 SphereCollider::shape_scale(glm::vec3 s) const {
    return glm::vec3(std::max({s.x, s.y, s.z}));
}

void CapsuleCollider::set_radius(float radius) {
    if (!positive(radius)) {
        log_warning("CapsuleCollider::set_radius: radius must be above 0" + where(*this) + "; unchanged");
        return;
    }
    if (radius_ == radius) return;
    radius_ = radius;
    rebuild();
}

void CapsuleCollider::set_height(float height) {
    // Zero is allowed, unlike for the radius, because a height below twice the radius still
    // describes a shape: the bounds and triangles below treat it as a sphere.
    if (!std::isfinite(height) || height < 0.0f) {
        log_warning("CapsuleCollider::set_height: height must be 0 or more" + where(*this) + "; unchanged");
        return;
    }
    if (height_ == height) return;
    height_ = height;
    rebuild();
}

void CapsuleCollider::set_direction(int axis) {
    if (axis < 0 || axis > 2) {
        log_warning("CapsuleCollider::set_direction: the axis is 0, 1 or 2" + where(*this) + "; unchanged");
        return;
    }
    if (direction_ == axis) return;
    direction_ = axis;
    rebuild();
}

bool CapsuleCollider::describe(ColliderDef& def) const {
    if (!positive(radius_) || !std::isfinite(height_)) {
        log_error("CapsuleCollider: radius must be above 0" + where(*this) + "; no collider");
        return false;
    }
    def.shape = ShapeType::capsule;
    def.radius = radius_;
    def.height = height_;
    // Any stored direction other than 0 or 2 is taken as y.
    def.axis = direction_ == 0 ? Axis::x : direction_ == 2 ? Axis::z : Axis::y;
    return true;
}

void CapsuleCollider::local_triangles(TriangleSoup& out) const {
    // The height counts from tip to tip, caps included, so it cannot be less than twice the
    // radius.
    shapes::capsule(out, center(), radius_, std::max(height_, 2.0f * radius_), direction_);
}

Bounds CapsuleCollider::local_bounds() const {
    glm::vec3 half(radius_);
    // With radius 0.5 and height 2 along y the half size is (0.5, 1, 0.5). With height 0.4 the
    // radius wins and the bounds are those of a sphere.
    half[direction_] = std::max(0.5f * height_, radius_);
    return {center() - half, center() + half};
}

glm::vec3 CapsuleCollider::shape_scale(glm::vec3 s) const {
    const int a = direction_;
    // The two axes across the capsule are found by stepping on from its own, modulo 3. For
    // direction 1 and scale (2, 3, 1) they are z and x, the larger is 2, and the result is (2, 3,
    // 2): the length follows y while the cross section stays round.
    const float cross = std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
    glm::vec3 out(cross);
    out[a] = s[a];
    return out;
}

// --- Mesh ------------------------------------------------------------------------------------

void MeshCollider::on_create() {
    // set_terrain() or set_triangles() may have built the mesh before creation, in which case it
    // is kept.
    if (!generated_) generate();
}

// Fills vertices_ and indices_ for the chosen shape and then checks them. generated_ is cleared
// first and set only at the very end, so after an early return describe() refuses and the
// triangles and bounds come out empty, even if old vertices are still stored.
void MeshCollider::generate() {
    generated_ = false;
    switch (shape_) {
        case MeshShape::terrain: {
            const std::string problem = terrain_problem(terrain_);
            if (!problem.empty()) {
                log_error("MeshCollider: " + problem + where(*this) + "; no collider");
                return;
            }
            // A triangle mesh of the grid rather than a height field: rays and fast balls
            // against it cost less (bench_physics_scene), for twice the memory.
            TriangleSoup soup;
            shapes::terrain_grid(soup, terrain_, terrain_heights(terrain_), glm::vec3(0.0f));
            vertices_ = std::move(soup.vertices);
            indices_ = std::move(soup.indices);
            break;
        }
        case MeshShape::plane:
        case MeshShape::cylinder:
        case MeshShape::cone: {
            TriangleSoup soup;
            if (shape_ == MeshShape::plane)
                shapes::plane(soup, size_);
            else if (shape_ == MeshShape::cylinder)
                shapes::cylinder(soup, radius_, height_, std::clamp(segments_, 3, 256));
            else
                shapes::cone(soup, radius_, height_, std::clamp(segments_, 3, 256));
            vertices_ = std::move(soup.vertices);
            indices_ = std::move(soup.indices);
            break;
        }
        // Nothing to build: set_triangles() has stored the caller's arrays, which go straight to
        // the check below.
        case MeshShape::triangles:
            break;
    }
    {
        // Made for every shape, generated ones too, as the later loops use the indices without
        // testing them. With 4 vertices the valid indices are 0 to 3, and the index count must be
        // a multiple of three above zero.
        if (indices_.empty() || indices_.size() % 3 != 0 ||
            std::any_of(indices_.begin(), indices_.end(),
                        [&](std::uint32_t i) { return i >= vertices_.size(); })) {
            log_error("MeshCollider: the mesh needs vertices and three indices a triangle, each in range" +
                      where(*this) + "; no collider");
            return;
        }
    }
    generated_ = true;
}

void MeshCollider::set_terrain(TerrainDef terrain) {
    shape_ = MeshShape::terrain;
    terrain_ = std::move(terrain);
    // The mesh must be generated before rebuild(), which reads it through describe().
    generate();
    rebuild();
}

void MeshCollider::set_triangles(std::vector<glm::vec3> vertices, std::vector<std::uint32_t> indices) {
    shape_ = MeshShape::triangles;
    vertices_ = std::move(vertices);
    indices_ = std::move(indices);
    generate();
    rebuild();
}

bool MeshCollider::describe(ColliderDef& def) const {
    if (!generated_) return false;
    def.shape = ShapeType::mesh;
    // The centre is not added to the vertices: home() passes it as the collider's offset.
    // local_triangles() and local_bounds() add it themselves, as they do not go through the
    // service.
    def.vertices = vertices_;
    def.indices = indices_;
    return true;
}

void MeshCollider::local_triangles(TriangleSoup& out) const {
    if (!generated_) return;
    const auto base = static_cast<std::uint32_t>(out.vertices.size());
    for (const glm::vec3& v : vertices_) out.vertices.push_back(center() + v);
    for (std::uint32_t i : indices_) out.indices.push_back(base + i);
}

Bounds MeshCollider::local_bounds() const {
    // Without a mesh the result is a single point at the centre; the infinite start values below
    // would otherwise come out as an inverted box.
    if (!generated_) return {center(), center()};
    Bounds b{glm::vec3(INFINITY), glm::vec3(-INFINITY)};
    for (const glm::vec3& v : vertices_) {
        b.min = glm::min(b.min, v);
        b.max = glm::max(b.max, v);
    }
    return {center() + b.min, center() + b.max};
}

float MeshCollider::terrain_height_at(glm::vec3 world_point) const {
    // NaN means there is no terrain to ask, so callers must test with isnan; an ordinary
    // comparison with it is false.
    if (shape_ != MeshShape::terrain || !generated_) return NAN;
    const Object& o = object();
    const glm::vec3 s = usable_scale(o.lossy_scale());
    // Undoes the object's transform in reverse order: position, rotation, scale, then centre. The
    // floor in usable_scale() keeps the division away from zero.
    const glm::vec3 local = glm::inverse(o.rotation()) * (world_point - o.position()) / s - center();
    const float h = terrain_height(terrain_, local.x, local.z);
    return (o.position() + o.rotation() * (o.lossy_scale() * (center() + glm::vec3(local.x, h, local.z)))).y;
}

// =============================================================================================
// Character controller

void CharacterController::on_enable() {
    system_ = PhysicsSystem::of(world());
    if (system_) system_->add(*this);
}

void CharacterController::on_disable() {
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// Moves the capsule through the service, writes where it ended to the object, and then reports the
// bumps to receivers on the same object. The flags are returned and also kept in flags_.
CollisionFlags CharacterController::move(glm::vec3 displacement) {
    if (!id_) {
        log_warning("CharacterController::move: no character now" + where(*this) +
                    " (inactive, or no PhysicsSystem); not moved");
        return {};
    }
    if (moving_) {
        log_warning("CharacterController::move: called from a bump handler" + where(*this) + "; ignored");
        return flags_;
    }
    PhysicsWorld& w = system_->physics();
    Object& o = object();
    const glm::vec3 start = o.position();
    // Code may have set the object's position since the last move or sync. Pushing it first makes
    // the sweep start there, instead of pulling the object back to the old place.
    if (!same_position(start, synced_position_)) w.set_character_position(id_, start);
    // A Body on the same object (hit by rays and arrows) stands where the capsule is.
    const Body* own = o.get_component<Body>();
    // Set anew on every move, since the Body may have been added, enabled or disabled in between.
    w.set_character_own_body(id_, own ? own->body_id() : BodyId{});
    flags_ = w.move_character(id_, displacement);
    const glm::vec3 end = w.character_position(id_);
    o.set_position(end);
    // Read back from the object rather than taken from end, as setting a world position under a
    // parent can round it. Otherwise the next comparison could see a move that never happened.
    synced_position_ = o.position();
    const float dt = world().time().delta_time;
    // The speed really reached, not the one asked for: 0.1 m covered in 0.02 s gives 5 m/s, and a
    // character stopped by a wall gets 0. While time stands still it is zero, which also avoids
    // the division.
    velocity_ = dt > 0.0f ? (end - start) / dt : glm::vec3(0.0f);

    // The bumps, to the object's receivers. A handler may push bodies or disable us.
    const std::vector<CharacterHit> hits(w.character_hits(id_).begin(), w.character_hits(id_).end());
    if (hits.empty()) return flags_;
    // Weak references, so a receiver removed by an earlier handler reads as null and is skipped.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : o.components())
        if (dynamic_cast<ControllerHitReceiver*>(c.get())) receivers.emplace_back(c.get());
    if (receivers.empty()) return flags_;
    Ref<CharacterController> self(this);
    // Blocks a nested move() from a handler, which would sweep the same character again while its
    // bumps are still being delivered.
    moving_ = true;
    for (const CharacterHit& h : hits) {
        ControllerHit hit;
        Component* other = component_by_key(h.hit.user);
        // A bump whose component has gone is dropped; the remaining ones are still reported.
        if (!other) continue;
        hit.object = Ref<Object>(&other->object());
        hit.collider = Ref<Component>(other);
        hit.body = Ref<Body>(dynamic_cast<Body*>(component_by_key(h.hit.body_user)));
        hit.point = h.point;
        hit.normal = h.normal;
        hit.move_direction = h.move_direction;
        hit.move_length = h.move_length;
        for (auto& r : receivers)
            if (Component* c = r.get(); c && !o.is_destroying())
                dynamic_cast<ControllerHitReceiver*>(c)->on_controller_hit(hit);
        // A handler may have destroyed this controller, so no member may be touched after that,
        // not even moving_ or flags_.
        if (!self) return {};
    }
    moving_ = false;
    return flags_;
}

bool CharacterController::is_grounded() const {
    return id_ && system_->physics().character_grounded(id_);
}

Bounds CharacterController::bounds() const {
    const Object& o = object();
    const glm::vec3 s = usable_scale(o.lossy_scale());
    // Radius and height are worked out as in PhysicsSystem::add(CharacterController&), so the two
    // must change together. With radius 0.5, height 1.8 and scale (2, 1, 1) the radius becomes 1
    // and the height is raised from 1.8 to 2.
    const float r = radius_ * std::max(s.x, s.z);
    const float h = std::max(height_ * s.y, 2.0f * r);
    // The object's rotation is left out, for the centre as well as the box: the capsule stays
    // upright however the object turns.
    const glm::vec3 c = o.position() + center_ * s;
    return {c - glm::vec3(r, 0.5f * h, r), c + glm::vec3(r, 0.5f * h, r)};
}

// =============================================================================================
// Joint

void Joint::on_enable() {
    system_ = PhysicsSystem::of(world());
    if (system_) system_->add(*this);
}

void Joint::on_disable() {
    if (system_) system_->remove(*this);
    system_ = nullptr;
}

// Makes the service joint if its bodies are ready and returns whether there is one. It is called
// on enable and again from each sync while no valid joint exists, so returning false simply means
// trying again later.
bool Joint::try_create() {
    if (!system_) return false;
    PhysicsWorld& w = system_->physics();
    if (w.valid(id_)) return true;
    id_ = {};
    Body* own = object().get_component<Body>();
    if (!own) {
        // A content mistake when it never had one; a body removed later just ends the joint.
        if (!warned_) log_error("Joint: its object has no Body" + where(*this) + "; no joint");
        warned_ = true;
        return false;
    }
    // The Body is there but has no service body yet; this is not an error, so nothing is logged.
    if (!own->body_id()) return false;
    Body* other = nullptr;
    // A set id that resolves to nothing differs from no id at all: the first waits for its target,
    // while the second searches the ancestors and may end with no second body.
    if (connected_body.id() != 0) {
        other = connected_body.get();
        if (!other || !other->body_id()) return false;  // waits for it (or for good, once it is gone)
    } else {
        for (const Object* p = object().parent(); p && !other; p = p->parent()) other = live_body(*p);
    }
    // Only a connected body named explicitly can be the joint's own, as the search above starts at
    // the parent.
    if (other == own) {
        if (!warned_) log_error("Joint: the connected body is the joint's own" + where(*this) + "; no joint");
        warned_ = true;
        return false;
    }
    const Object& o = object();
    JointDef def;
    def.type = type;
    def.body_a = own->body_id();
    def.body_b = other ? other->body_id() : BodyId{};
    // The anchor is given in the object's space and sent in world space, taken from the pose at
    // this moment. A joint made again later is therefore anchored wherever its object then stands.
    def.anchor = o.position() + o.rotation() * (o.lossy_scale() * anchor);
    const glm::vec3 twist = o.rotation() * axis;
    // An axis of almost zero length cannot be normalised without producing NaN, so world up takes
    // its place.
    def.twist_axis = glm::dot(twist, twist) > 1e-12f ? glm::normalize(twist) : glm::vec3(0.0f, 1.0f, 0.0f);
    def.swing_limit_1 = glm::radians(swing_limit_1);
    def.swing_limit_2 = glm::radians(swing_limit_2);
    def.twist_limit = glm::radians(twist_limit);
    def.collide_connected = collide_connected;
    id_ = w.create_joint(def);
    // Once a joint has existed, warned_ stays set, so the error about a missing Body does not
    // appear if that Body is later removed.
    warned_ = warned_ || static_cast<bool>(id_);
    return static_cast<bool>(id_);
}

// =============================================================================================
// Settings

void PhysicsSettings::on_enable() {
    // Asks the world directly instead of through PhysicsSystem::of(), so a scene with settings but
    // no system does not set off the warning.
    if (PhysicsSystem* s = world().get_system<PhysicsSystem>()) s->apply_settings(this);
}

// =============================================================================================
// The system

PhysicsSystem::PhysicsSystem() {
    physics_.set_gravity(default_gravity);
}

PhysicsSystem::~PhysicsSystem() {
    // The world frees objects before systems; anything still listed just forgets us.
    for (Body* b : bodies_) {
        b->system_ = nullptr;
        b->id_ = {};
    }
    for (Collider* c : colliders_) {
        c->system_ = nullptr;
        c->id_ = {};
    }
    for (CharacterController* c : characters_) {
        c->system_ = nullptr;
        c->id_ = {};
    }
    for (Joint* j : joints_) {
        j->system_ = nullptr;
        j->id_ = {};
    }
}

PhysicsSystem* PhysicsSystem::of(const World& world) {
    if (auto* s = world.get_system<PhysicsSystem>()) return s;
    // Static, so the warning comes once per run and not once per world or call; later calls just
    // return null.
    static bool warned = false;
    if (!warned) {
        warned = true;
        log_warning(
            "PhysicsSystem::of: the world has no PhysicsSystem; bodies, colliders and queries do nothing");
    }
    return nullptr;
}

template <class T>
void PhysicsSystem::list_add(std::vector<T*>& list, T& item) {
    // Each item remembers its own place in the list, so list_remove() needs no search.
    item.index_ = list.size();
    list.push_back(&item);
}

template <class T>
void PhysicsSystem::list_remove(std::vector<T*>& list, T& item) {
    // An item that was never listed, or has already been removed, fails this test, so removing
    // twice does nothing. Comparing the pointer matters, since an old index can now belong to
    // another item.
    if (item.index_ >= list.size() || list[item.index_] != &item) return;
    // Fills the gap with the last item: removing B from [A, B, C, D] leaves [A, D, C], and D takes
    // index 1. The order of the list therefore changes, and no loop over it may remove items as it
    // goes.
    list[item.index_] = list.back();
    list[item.index_]->index_ = item.index_;
    list.pop_back();
}

void PhysicsSystem::add(Body& b) {
    // A body that already has a service body is left alone, so it cannot be created or listed
    // twice.
    if (b.id_) return;
    const Object& o = b.object();
    BodyDef def;
    def.mass = b.mass_;
    def.position = o.position();
    def.rotation = o.rotation();
    def.velocity = b.velocity_;
    def.angular_velocity = b.angular_velocity_;
    def.use_gravity = b.use_gravity_;
    def.kinematic = b.kinematic_;
    def.constraints = b.constraints_;
    def.linear_damping = b.linear_damping_;
    def.angular_damping = b.angular_damping_;
    def.ccd_radius = b.ccd_radius_;
    def.sweep_radius = b.sweep_radius_;
    def.sweep_point = b.sweep_point_ * usable_scale(o.lossy_scale());
    def.user = b.Entity::id();
    b.id_ = physics_.create_body(def);
    // Only bodies with a service body get into bodies_, which lets the sync and write-back loops
    // use their ids without a check.
    if (!b.id_) return;
    b.synced_position_ = def.position;
    b.synced_rotation_ = def.rotation;
    b.synced_scale_ = o.lossy_scale();
    list_add(bodies_, b);
    // Colliders enabled before this body are static or belong to a body higher up; they are moved
    // over to this one now.
    rehome_subtree(b.object());
    // Ignored pairs live in the service by body; a body made again takes its pairs along.
    for (const Ref<Body>& other : b.ignored_)
        if (other && other->id_) physics_.set_bodies_collide(b.id_, other->id_, false);
    // A pair is stored only on the Body whose ignore call made it, so the others' lists must be
    // searched for this one too.
    for (Body* other : bodies_)
        if (other != &b && other->id_)
            for (const Ref<Body>& r : other->ignored_)
                if (r.get() == &b) physics_.set_bodies_collide(b.id_, other->id_, false);
}

void PhysicsSystem::remove(Body& b) {
    if (!b.id_) return;
    if (physics_.valid(b.id_)) {
        // Kept for a later enable, like the other settings.
        b.velocity_ = physics_.velocity(b.id_);
        b.angular_velocity_ = physics_.angular_velocity(b.id_);
        physics_.destroy_body(b.id_);  // its colliders stay, static, where they are
    }
    b.id_ = {};
    list_remove(bodies_, b);
    // Its colliders find their owners at the next sync (or query), unless they go too.
    for (Collider* c : colliders_)
        if (c->body_ == &b) {
            c->rehome_ = true;
            rehomes_.emplace_back(c);
        }
}

void PhysicsSystem::add(Collider& c) {
    if (c.id_) return;
    // Listed before home(), because a collider whose shape is refused must stay listed and can be
    // made by a later rebuild(). Loops over colliders_ must therefore allow for an empty id.
    list_add(colliders_, c);
    home(c);
}

void PhysicsSystem::remove(Collider& c) {
    if (physics_.valid(c.id_)) physics_.destroy_collider(c.id_);
    c.id_ = {};
    c.body_.reset();
    // An entry may still wait in rehomes_; clearing the flag makes flush_rehomes() pass over it.
    c.rehome_ = false;
    list_remove(colliders_, c);
}

void PhysicsSystem::add(CharacterController& ch) {
    if (ch.id_) return;
    const Object& o = ch.object();
    const glm::vec3 s = usable_scale(o.lossy_scale());
    CharacterDef def;
    def.position = o.position();
    def.center = ch.center_ * s;
    def.radius = ch.radius_ * std::max(s.x, s.z);
    // A capsule cannot be shorter than its two caps, so radius 0.6 with height 1 gives 1.2.
    def.height = std::max(ch.height_ * s.y, 2.0f * def.radius);
    def.step_offset = ch.step_offset_;
    def.slope_limit = ch.slope_limit_;
    def.skin_width = ch.skin_width_;
    def.layer = ch.layer_;
    def.user = ch.Entity::id();
    ch.id_ = physics_.create_character(def);
    if (!ch.id_) return;
    ch.synced_position_ = def.position;
    list_add(characters_, ch);
}

void PhysicsSystem::remove(CharacterController& ch) {
    if (!ch.id_) return;
    if (physics_.valid(ch.id_)) physics_.destroy_character(ch.id_);
    ch.id_ = {};
    list_remove(characters_, ch);
}

void PhysicsSystem::add(Joint& j) {
    list_add(joints_, j);
    // Listed even if this first try fails, since sync_transforms() only retries joints that are in
    // the list.
    j.try_create();
}

void PhysicsSystem::remove(Joint& j) {
    if (physics_.valid(j.id_)) physics_.destroy_joint(j.id_);
    j.id_ = {};
    list_remove(joints_, j);
}

// Finds the collider's owner and makes or re-attaches its service collider to match. It rebuilds
// the chain every time but touches the service only if the collider is new, flagged or has a
// different owner; a mere change in the objects between is left to sync_collider().
void PhysicsSystem::home(Collider& c) {
    const Object& o = c.object();
    Body* owner = nullptr;
    c.chain_.clear();
    for (const Object* p = &o; p; p = p->parent()) {
        c.chain_.push_back(p);
        // A collider that must stay static skips the search and records the chain up to the root.
        if (!c.static_only())
            if ((owner = live_body(*p))) break;
    }
    // The flag is needed besides the comparison: a Body disabled and enabled again is the same
    // component with a new service body, so the pointers match although the attachment is lost.
    const bool moved_owner = !c.id_ || c.rehome_ || owner != c.body_.get();
    c.rehome_ = false;
    if (!moved_owner) return;

    const glm::vec3 scale = o.lossy_scale();
    const glm::vec3 shape_scale = c.shape_scale(usable_scale(scale));
    c.offset_ = c.center_ * scale;
    c.offset_rotation_ = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    if (owner) relative_pose(owner->object(), o, c.center_, c.offset_, c.offset_rotation_);
    if (!c.id_) {
        ColliderDef def;
        // Returning here leaves id_ empty and the chain filled; sync_collider() ignores such a
        // collider.
        if (!c.describe(def)) return;
        def.scale = shape_scale;
        def.trigger = c.trigger_;
        def.no_response = c.no_response_;
        def.layer = c.layer_;
        def.friction = c.friction_;
        def.restitution = c.bounciness_;
        def.user = c.Entity::id();
        def.offset = c.offset_;
        def.local_rotation = c.offset_rotation_;
        if (owner) {
            def.body = owner->id_;
        } else {
            // A static collider sits at its object's pose with the scaled centre as offset,
            // whereas an attached one gets its place from the offset and rotation relative to the
            // body alone.
            def.position = o.position();
            def.rotation = o.rotation();
        }
        c.id_ = physics_.create_collider(def);
        if (!c.id_) return;
    } else {
        if (scale != c.synced_scale_) physics_.set_collider_scale(c.id_, shape_scale);
        if (owner) {
            physics_.attach_collider(c.id_, owner->id_, c.offset_, c.offset_rotation_);
        } else {
            // Detached only if the service still has it on a body; after destroy_body() it is
            // already static.
            if (physics_.collider_info(c.id_).body) physics_.attach_collider(c.id_, BodyId{});
            physics_.set_collider_offset(c.id_, c.offset_);
            physics_.set_collider_pose(c.id_, o.position(), o.rotation());
        }
    }
    // Recorded only after the service has the collider, so that the next sync compares with what
    // was really sent.
    c.body_ = Ref<Body>(owner);
    c.synced_position_ = o.position();
    c.synced_rotation_ = o.rotation();
    c.synced_scale_ = scale;
}

void PhysicsSystem::rehome_subtree(Object& root) {
    // Colliders without a service object are left out, as home() would try again to create a
    // refused shape and log its error once more.
    for (Collider* c : root.get_components_in_children<Collider>(false))
        if (c->system_ == this && c->id_) home(*c);
}

void PhysicsSystem::flush_rehomes() {
    if (rehomes_.empty()) return;
    std::vector<Ref<Collider>> list;
    // Swapped out first, so the member list is already empty and ready for new entries while these
    // are handled.
    list.swap(rehomes_);
    for (auto& r : list)
        if (Collider* c = r.get(); c && c->rehome_ && c->system_ == this) home(*c);
}

/// Still below the same owner (or, static, the same root) through the same objects?
static bool chain_intact(const Object& o, const std::vector<const Object*>& chain, const Body* owner) {
    const Object* p = &o;
    // Starts at 1, as entry 0 is the collider's own object. For a chain of wheel, axle, car the
    // loop checks that the wheel's parent is the axle and the axle's parent the car. Stored
    // pointers are only compared, never followed, so one to a destroyed object does no harm here.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        p = p->parent();
        if (p != chain[i]) return false;
    }
    // With an owner the chain ends at its object, and only its service body is left to check. A
    // static chain must still end at a root; if that object has gained a parent, there may be a
    // Body above it.
    return owner ? static_cast<bool>(owner->body_id()) : p->parent() == nullptr;
}

void PhysicsSystem::sync_collider(Collider& c) {
    if (!c.id_) return;
    const Object& o = c.object();
    if (!chain_intact(o, c.chain_, c.body_.get())) {
        home(c);
        if (!c.id_) return;
    }
    Body* owner = c.body_.get();

    const glm::vec3 scale = o.lossy_scale();
    // Also true after set_center(), which puts NaN into synced_scale_, so this path handles a
    // moved centre too.
    const bool rescaled = scale != c.synced_scale_;
    if (rescaled) {
        physics_.set_collider_scale(c.id_, c.shape_scale(usable_scale(scale)));
        c.synced_scale_ = scale;
    }
    if (!owner) {
        const glm::vec3 position = o.position();
        const glm::quat rotation = o.rotation();
        if (rescaled) {
            c.offset_ = c.center_ * scale;
            physics_.set_collider_offset(c.id_, c.offset_);
        }
        if (rescaled || !same_position(position, c.synced_position_) ||
            !same_rotation(rotation, c.synced_rotation_)) {
            physics_.set_collider_pose(c.id_, position, rotation);
            c.synced_position_ = position;
            c.synced_rotation_ = rotation;
        }
        return;
    }
    // On the body's own object the two move together, so only scale or centre can change the
    // offset and the pose arithmetic is skipped.
    if (&owner->object() == &o) {
        if (rescaled) {
            c.offset_ = c.center_ * scale;
            physics_.set_collider_offset(c.id_, c.offset_);
        }
        return;
    }
    glm::vec3 offset;
    glm::quat rotation;
    // Compared as a relative pose, so a body carrying its child colliders along costs no service
    // call; only a child moved against its body does.
    relative_pose(owner->object(), o, c.center_, offset, rotation);
    if (rescaled || !same_position(offset, c.offset_) || !same_rotation(rotation, c.offset_rotation_)) {
        c.offset_ = offset;
        c.offset_rotation_ = rotation;
        physics_.set_collider_offset(c.id_, offset, rotation);
    }
}

void PhysicsSystem::sync_transforms() {
    // Comes first, so colliders that lost their body have an owner again before their poses are
    // compared.
    flush_rehomes();
    for (Body* b : bodies_) {
        const Object& o = b->object();
        const glm::vec3 scale = o.lossy_scale();
        if (scale != b->synced_scale_) {
            b->synced_scale_ = scale;
            // The sweep point is the only thing on a body that depends on scale. With no sweep
            // radius nothing needs sending, and set_sweep() uses the scale of the moment when a
            // radius is set later.
            if (b->sweep_radius_ > 0.0f)
                physics_.set_sweep(b->id_, b->sweep_radius_, b->sweep_point_ * usable_scale(scale));
        }
        const glm::vec3 position = o.position();
        const glm::quat rotation = o.rotation();
        if (same_position(position, b->synced_position_) && same_rotation(rotation, b->synced_rotation_))
            continue;
        if (b->kinematic_) {
            physics_.move_kinematic(b->id_, position, rotation);
        } else {
            physics_.set_pose(b->id_, position, rotation);
        }
        b->synced_position_ = position;
        b->synced_rotation_ = rotation;
    }
    for (Collider* c : colliders_) sync_collider(*c);
    for (CharacterController* ch : characters_) {
        const glm::vec3 position = ch->object().position();
        if (same_position(position, ch->synced_position_)) continue;
        physics_.set_character_position(ch->id_, position);
        ch->synced_position_ = position;
    }
    // Joints whose bodies were missing (or went and came back), at the bodies' present poses.
    for (Joint* j : joints_)
        if (!physics_.valid(j->id_)) j->try_create();
}

void PhysicsSystem::write_back() {
    order_.clear();
    for (Body* b : bodies_) {
        // A kinematic body follows its object, never the other way round. If a dynamic parent
        // carries its object along below, the next sync sees that as a move and pushes it.
        if (b->kinematic_) continue;
        int depth = 0;
        for (const Object* p = b->object().parent(); p; p = p->parent()) ++depth;
        order_.emplace_back(depth, b);
    }
    // Sorted by depth, so a chest at depth 1 is written before an arm at depth 2. The other way
    // round, moving the chest would carry the arm away from the pose just written.
    std::stable_sort(order_.begin(), order_.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [depth, b] : order_) {
        const BodyPose pose = physics_.pose(b->id_);
        Object& o = b->object();
        if (!same_position(o.position(), pose.position) || !same_rotation(o.rotation(), pose.rotation)) {
            o.set_rotation(pose.rotation);
            o.set_position(pose.position);
        }
        // Read back from the object, since a world pose set through a parent can come back
        // slightly rounded. Storing the service's pose could make the next sync take that for a
        // move by code and teleport the body.
        b->synced_position_ = o.position();
        b->synced_rotation_ = o.rotation();
    }
}

namespace {

/// One side of a contact, resolved to scene terms; empty when it may not receive.
struct Side {
    Component* component = nullptr;
    Object* object = nullptr;
    Object* body_object = nullptr;
    Body* body = nullptr;
};

}  // namespace

// Finds who should hear about one side of a contact, as things stand at the moment of the call. A
// side without a component is one that gets no event.
static Side resolve_side(const PhysicsWorld& w, const ColliderInfo& info) {
    Side s;
    Component* c = component_by_key(info.user);
    if (!c) return s;
    // Still the service object the event names (not disabled by an earlier handler)?
    bool live = false;
    if (auto* col = dynamic_cast<Collider*>(c))
        live = col->collider_id() == info.collider;
    else if (auto* ch = dynamic_cast<CharacterController*>(c))
        live = ch->character_id() && w.character_collider(ch->character_id()) == info.collider;
    else if (auto* b = dynamic_cast<Body*>(c))
        live = b->body_id() == info.body;
    if (!live || c->object().is_destroying()) return s;
    s.component = c;
    s.object = &c->object();
    s.body_object = s.object;
    // The body is added only if its service body is still the one in the event. Otherwise the side
    // counts as having none, and body_object stays the collider's own object.
    if (auto* b = dynamic_cast<Body*>(component_by_key(info.body_user)); b && b->body_id() == info.body) {
        s.body_object = &b->object();
        s.body = b;
    }
    return s;
}

void PhysicsSystem::deliver_contacts() {
    delivered_ = 0;
    const auto began = physics_.contacts_began();
    if (began.empty()) return;
    contacts_.assign(began.begin(), began.end());
    for (const PhysicsContact& contact : contacts_) {
        Side a = resolve_side(physics_, contact.a);
        Side b = resolve_side(physics_, contact.b);
        // Both sides must be present for either to be told, since each event names the other side.
        if (!a.component || !b.component) continue;
        // Dynamic bodies as they came in; kinematic ones as the step moved them.
        auto velocity = [this](const Body* body) {
            if (!body) return glm::vec3(0.0f);
            // step_velocity_ is what fixed_step() saved before the solver ran; by now the service
            // holds a dynamic body's speed after the bounce.
            return body->kinematic_ ? physics_.velocity(body->id_) : body->step_velocity_;
        };
        const glm::vec3 va = velocity(a.body);
        const glm::vec3 vb = velocity(b.body);
        ContactEvent to_a;
        to_a.other = Ref<Object>(b.object);
        to_a.other_body = Ref<Object>(b.body_object);
        to_a.other_collider = Ref<Component>(b.component);
        to_a.point = contact.point;
        to_a.normal = contact.normal;
        // The other side's speed as seen from the receiver. For a ball (a) at (5, 0, 0) hitting a
        // static wall (b), the ball is told (-5, 0, 0) and the wall (5, 0, 0); the normal is
        // likewise turned round for b.
        to_a.relative_velocity = vb - va;
        ContactEvent to_b;
        to_b.other = Ref<Object>(a.object);
        to_b.other_body = Ref<Object>(a.body_object);
        to_b.other_collider = Ref<Component>(a.component);
        to_b.point = contact.point;
        to_b.normal = -contact.normal;
        to_b.relative_velocity = va - vb;
        a.object->dispatch_contact(to_a);
        ++delivered_;
        // The first handler may have switched the other side off.
        b = resolve_side(physics_, contact.b);
        if (!b.component) continue;
        b.object->dispatch_contact(to_b);
        ++delivered_;
    }
}

// The order matters: poses go in, speeds are saved, the step runs, and poses come out before any
// handler is called, so handlers see objects where the step left them.
void PhysicsSystem::fixed_step(World& world) {
    sync_transforms();
    // Contacts report how fast the bodies met, not how fast they move after the solver.
    for (Body* b : bodies_)
        if (!b->kinematic_) b->step_velocity_ = physics_.velocity(b->id_);
    physics_.step(world.time().fixed_delta_time);
    write_back();
    deliver_contacts();
}

void PhysicsSystem::scene_loaded(World& world) {
    // Runs even if the scene has no settings; the null then restores the defaults, so nothing from
    // the scene before lingers.
    apply_settings(world.find_component<PhysicsSettings>());
}

void PhysicsSystem::object_destroyed(World&, Object& object) {
    // Components unregister when disabled, which destruction always does first; this only
    // catches one that somehow did not, so no handle outlives its object.
    for (const auto& c : object.components()) {
        Component* p = c.get();
        if (auto* b = dynamic_cast<Body*>(p); b && b->system_ == this)
            remove(*b);
        else if (auto* col = dynamic_cast<Collider*>(p); col && col->system_ == this)
            remove(*col);
        else if (auto* ch = dynamic_cast<CharacterController*>(p); ch && ch->system_ == this)
            remove(*ch);
        else if (auto* j = dynamic_cast<Joint*>(p); j && j->system_ == this)
            remove(*j);
    }
}

void PhysicsSystem::apply_settings(const PhysicsSettings* settings) {
    physics_.set_gravity(settings ? settings->gravity : default_gravity);
    // All pairs are switched on first, so that pairs ignored by earlier settings do not stay off.
    // Starting b at a visits each pair once and includes a layer with itself, 528 calls in all.
    for (std::uint32_t a = 0; a < 32; ++a)
        for (std::uint32_t b = a; b < 32; ++b) physics_.set_layers_collide(a, b, true);
    if (!settings) return;
    for (const auto& [a, b] : settings->ignored_layer_pairs) physics_.set_layers_collide(a, b, false);
}

// =============================================================================================
// Queries

static QueryHit to_query(const ColliderInfo& info) {
    QueryHit h;
    h.trigger = info.trigger;
    if (Component* c = component_by_key(info.user)) {
        h.collider = Ref<Component>(c);
        h.object = Ref<Object>(&c->object());
        // Starts as the collider's own object and is replaced below if a live body is found, so a
        // static hit still names an object here.
        h.body_object = h.object;
    }
    if (auto* b = dynamic_cast<Body*>(component_by_key(info.body_user)); b && b->body_id() == info.body) {
        h.body = Ref<Body>(b);
        h.body_object = Ref<Object>(&b->object());
    }
    return h;
}

bool Physics::ray_cast(World& world, glm::vec3 origin, glm::vec3 direction, float max_distance, QueryHit& hit,
                       const QueryFilter& filter) {
    PhysicsSystem* s = PhysicsSystem::of(world);
    if (!s) return false;
    // Only colliders waiting for an owner are settled here, not a full sync: objects moved by code
    // since the last step are still found at the pose the service last received.
    s->flush_rehomes();
    const auto r = s->physics().ray_cast(origin, direction, max_distance, filter);
    // On a miss the caller's hit keeps its old contents, so it may only be read when the result is
    // true.
    if (!r) return false;
    hit = to_query(r->hit);
    hit.point = r->point;
    hit.normal = r->normal;
    hit.distance = r->distance;
    return true;
}

bool Physics::sphere_cast(World& world, glm::vec3 origin, float radius, glm::vec3 direction,
                          float max_distance, QueryHit& hit, const QueryFilter& filter) {
    PhysicsSystem* s = PhysicsSystem::of(world);
    if (!s) return false;
    s->flush_rehomes();
    const auto r = s->physics().sphere_cast(origin, radius, direction, max_distance, filter);
    if (!r) return false;
    hit = to_query(r->hit);
    hit.point = r->point;
    hit.normal = r->normal;
    hit.distance = r->distance;
    return true;
}

std::vector<QueryHit> Physics::sphere_overlap(World& world, glm::vec3 center, float radius,
                                              const QueryFilter& filter) {
    std::vector<QueryHit> out;
    PhysicsSystem* s = PhysicsSystem::of(world);
    if (!s) return out;
    // As in ray_cast(), lets colliders whose body has gone find their owner first, so each result
    // names the right body.
    s->flush_rehomes();
    for (const ColliderInfo& info : s->physics().sphere_overlap(center, radius, filter))
        out.push_back(to_query(info));
    return out;
}

// Reads the components and not the service, so it works without a PhysicsSystem and uses the
// objects' present poses. All triangles come back in one soup in world space.
TriangleSoup Physics::walkable_triangles(const World& world) {
    TriangleSoup out;
    for (const Collider* c : world.find_components<Collider>())
        if (c->walkable() && c->is_active_and_enabled()) c->append_triangles(out);
    return out;
}

}  // namespace engine
