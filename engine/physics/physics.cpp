// Design notes for the physics world.
//
// Objects. A body is one btRigidBody whose shape holds its solid colliders (a compound, or the
// single shape itself when it sits at the body's origin). A collider without contact response
// (trigger or no_response) cannot share that object, since Bullet's response flag is per
// object: it gets its own kinematic-flagged object that follows the body after each step.
// Static colliders and characters are plain objects. Every Bullet object carries its kind and
// slot in its user indices; events and queries map Bullet results back through them.
//
// Pairs. Our own broadphase filter decides who may touch: never two colliders of one body,
// never two static ones, pairs the layer matrix forbids never; without a dynamic side only
// when one is a trigger (kinematic bones pass static scenery silently). A body without a
// solid collider pairs with nothing itself. When a body changes class (kinematic <-> dynamic)
// it is re-added so its pairs are filtered anew; the next step's collision pass rebuilds them
// before contacts are compared, so no touching pair drops out for a step.
//
// Steps. The caller runs the fixed 0.02 s loop; every step() is exactly one Bullet substep
// (maxSubSteps 0), so a force is never dropped by a call that runs no substep. Forces wait in
// the body and are applied, with a wake-up, just before the step: a force F once gives
// F / m x dt. Kinematic targets are applied first, so Bullet derives their velocity and the
// bones stand where the animation put them before anything is swept against them.
//
// Contact-enter events. After the step every touching pair is collected from the contact
// manifolds (keeping points with distance <= 0) and from the swept bodies; a pair absent in
// the last step is an enter. Once touching, a pair stays so while Bullet keeps any contact
// point for it, so a resting box does not flicker in and out around distance 0.
//
// Swept bodies. End-of-step overlap misses most crossings of an arrow (0.8-1.7 m a step)
// through 0.1 m bones, and Bullet's CCD bounces the body and ignores colliders without
// response. So each swept body casts a sphere from where its sweep point was before the step
// to where it is after it, collecting every collider met, plus those overlapping the sphere
// at the end; they count as touching for this step.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

namespace {

// Largest mass accepted, in kg. A finite mass above it counts as invalid: create_body then falls
// back to 1 kg and set_mass keeps the old value.
constexpr float max_mass = 1e9f;

void log_error_in(std::string_view function, std::string_view what) {
    std::string text = "PhysicsWorld::";
    text += function;
    text += ": ";
    text += what;
    log_error(text);
}

void log_warning_in(std::string_view function, std::string_view what) {
    std::string text = "PhysicsWorld::";
    text += function;
    text += ": ";
    text += what;
    log_warning(text);
}

// Tests whether a transform is close enough to none to be left out. The origin must lie within
// 1e-6 m, since the squared length is compared with 1e-12. The inner abs on w is there because q
// and -q are the same rotation. The tolerance on w lets rotations of up to about 0.16 degrees pass
// as identity.
bool is_identity(const btTransform& t) {
    const btQuaternion q = t.getRotation();
    return t.getOrigin().length2() < 1e-12f && std::abs(std::abs(q.w()) - 1.0f) < 1e-6f;
}

bool positive_finite(float v) {
    return std::isfinite(v) && v > 0.0f;
}

// Turns freeze bits into a per-axis multiplier: a set bit gives 0, a clear one 1. With only the x
// bit set the result is (0, 1, 1), so multiplying a velocity by it removes the x part.
btVector3 factor(std::uint32_t mask, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return {(mask & x) ? 0.0f : 1.0f, (mask & y) ? 0.0f : 1.0f, (mask & z) ? 0.0f : 1.0f};
}

}  // namespace

bool finite(glm::vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite(glm::quat q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// Falls back to identity when the length is below 1e-6 or not finite, so an all-zero quaternion
// becomes "no rotation" instead of a division by zero. NaN input also comes out as identity, which
// is why callers test the raw quaternion with finite() if they want to reject it.
glm::quat normalized(glm::quat q) {
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (!std::isfinite(len) || len < 1e-6f) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    return glm::quat(q.w / len, q.x / len, q.y / len, q.z / len);
}

// Returns void so that void methods can log and leave in one statement, as in return
// log_stale(...).
void log_stale(std::string_view function) {
    log_warning_in(function, "stale or empty handle");
}

// --- Pair filter ---------------------------------------------------------------------------

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const {
    // The proxy's client object is the Bullet collision object it was added with.
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    // Both classes come from the packed word that stamp() stored on the object, so the records are
    // not looked up for each pair. An object must therefore be stamped before it is added to the
    // world, and again before a re-add if its class has changed.
    return impl->pair_allowed(impl->classify(a), impl->classify(b));
}

// A body is never Motion::fixed; that value is left to colliders with neither a body nor a
// character.
Motion PhysicsWorld::Impl::body_motion(std::uint32_t body_slot) const {
    return bodies.items[body_slot].kinematic ? Motion::kinematic : Motion::dynamic;
}

// Works out an object's class from the live records. stamp() packs the result into the object, and
// the filter reads that copy, so a change in the records has no effect on pairs until the object
// is stamped and re-added.
ObjectClass PhysicsWorld::Impl::classify_records(const btCollisionObject* object) const {
    ObjectClass c;
    const int slot = object->getUserIndex2();
    switch (object->getUserIndex()) {
        case kind_body: {
            const BodyRecord& b = bodies.items[static_cast<std::uint32_t>(slot)];
            c.body = static_cast<std::uint32_t>(slot);
            c.motion = body_motion(c.body);
            // A body without solids still sits in the world with an empty compound; this flag
            // makes pair_allowed refuse it.
            c.empty = b.solids.empty();
            if (!b.solids.empty()) {
                // The first solid speaks for the whole body: its layer decides the pairs of the
                // single Bullet object that holds all of them.
                c.collider = b.solids.front();
                c.layer = colliders.items[c.collider].layer;
            }
            break;
        }
        case kind_collider: {
            const ColliderRecord& r = colliders.items[static_cast<std::uint32_t>(slot)];
            c.collider = static_cast<std::uint32_t>(slot);
            c.body = r.body;
            c.layer = r.layer;
            c.trigger = r.trigger;
            // A collider on a body moves as the body does. Without one it is kinematic if a
            // character owns it and fixed otherwise.
            if (r.body != no_slot) {
                c.motion = body_motion(r.body);
            } else {
                c.motion = r.character != no_slot ? Motion::kinematic : Motion::fixed;
            }
            break;
        }
        default:
            // An object of another kind is marked empty, so the broadphase gives it no pairs.
            c.empty = true;
            break;
    }
    return c;
}

// Packed class: motion (2 bits), trigger, empty, layer (5 bits), body slot + 1 (the rest).
void PhysicsWorld::Impl::stamp(btCollisionObject* object) const {
    // Example: a trigger on layer 3 of body slot 5 packs to 4 + (3 << 4) + (6 << 9) = 4 + 48 +
    // 3072 = 3124, plus the motion value in the low two bits.
    const ObjectClass c = classify_records(object);
    // The slot is stored plus one so that 0 can mean "no body". 23 bits are left for it above bit
    // 8.
    const std::uint32_t body = c.body == no_slot ? 0u : c.body + 1u;
    const std::uint32_t packed = static_cast<std::uint32_t>(c.motion) | (c.trigger ? 4u : 0u) |
                                 (c.empty ? 8u : 0u) | ((c.layer & 31u) << 4) | (body << 9);
    object->setUserIndex3(static_cast<int>(packed));
}

// The inverse of stamp(). For the packed value 3124 the layer is (3124 >> 4) & 31 = 3 and the body
// is (3124 >> 9) - 1 = 5. The collider slot is not packed, so c.collider keeps its default here;
// use classify_records where it is needed.
ObjectClass PhysicsWorld::Impl::classify(const btCollisionObject* object) {
    // Made unsigned before shifting, so a set top bit does not smear into the body slot.
    const auto packed = static_cast<std::uint32_t>(object->getUserIndex3());
    ObjectClass c;
    c.motion = static_cast<Motion>(packed & 3u);
    c.trigger = (packed & 4u) != 0;
    c.empty = (packed & 8u) != 0;
    c.layer = (packed >> 4) & 31u;
    const std::uint32_t body = packed >> 9;
    c.body = body == 0 ? no_slot : body - 1;
    return c;
}

bool PhysicsWorld::Impl::pair_allowed(const ObjectClass& a, const ObjectClass& b) const {
    if (a.empty || b.empty) return false;
    // The no_slot test matters: two colliders without a body carry the same no_slot value and
    // would otherwise look like parts of one body.
    if (a.body != no_slot && a.body == b.body) return false;
    // The emptiness check comes first so that the list is not searched for every pair while
    // nothing is ignored.
    if (a.body != no_slot && b.body != no_slot && !ignored_bodies.empty() && bodies_ignored(a.body, b.body))
        return false;
    if (!layers_collide(a.layer, b.layer)) return false;
    if (a.motion == Motion::dynamic || b.motion == Motion::dynamic) return true;
    // Stands before the trigger rule on purpose: a static trigger does not pair with static
    // scenery. What reaches the last line is kinematic against kinematic or fixed, where a trigger
    // on either side is enough.
    if (a.motion == Motion::fixed && b.motion == Motion::fixed) return false;
    return a.trigger || b.trigger;
}

// Maps a Bullet object and the child index from a contact point to a collider slot. The child
// index can be used directly because rebuild_body_shape adds children in the order of b.solids;
// reordering one without the other would report the wrong collider.
std::uint32_t PhysicsWorld::Impl::collider_at(const btCollisionObject* object, int child) const {
    const int slot = object->getUserIndex2();
    switch (object->getUserIndex()) {
        case kind_body: {
            const BodyRecord& b = bodies.items[static_cast<std::uint32_t>(slot)];
            if (b.solids.empty()) return no_slot;
            // Without a compound the index does not name a child, so it is ignored and the single
            // solid is returned.
            if (b.uses_compound && child >= 0 && static_cast<std::size_t>(child) < b.solids.size())
                return b.solids[static_cast<std::size_t>(child)];
            return b.solids.front();
        }
        case kind_collider:
            return static_cast<std::uint32_t>(slot);
        default:
            return no_slot;
    }
}

// Builds the public description of a collider. The slot must be in use, as it is not checked here.
// Without a body, the body fields keep their defaults.
ColliderInfo PhysicsWorld::Impl::info(std::uint32_t collider_slot) const {
    const ColliderRecord& c = colliders.items[collider_slot];
    ColliderInfo i;
    i.collider = ColliderId{collider_slot, c.generation};
    i.user = c.user;
    i.trigger = c.trigger;
    if (c.body != no_slot) {
        const BodyRecord& b = bodies.items[c.body];
        i.body = BodyId{c.body, b.generation};
        i.body_user = b.user;
    }
    return i;
}

// --- World ---------------------------------------------------------------------------------

PhysicsWorld::Impl::Impl() {
    // The filter needs its back pointer before the first object is added, since adding an object
    // already asks it about pairs.
    filter.impl = this;
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
    // Moved static colliders update their own bounds; the rest is kept by Bullet.
    world.setForceUpdateAllAabbs(false);
    // A moved bound is stretched half its size ahead in the direction it moved, so an animated
    // bone re-enters the tree (and is paired against it) every few steps, not every step.
    broadphase.m_prediction = 1.0f;
    // One row per layer with one bit per other layer. All bits set means that every layer collides
    // with every other until set_layers_collide clears some.
    for (std::uint32_t& row : layer_matrix) row = 0xffffffffu;
    query_object.setCollisionShape(&query_sphere);
}

PhysicsWorld::Impl::~Impl() {
    // Joints go first: removing a constraint also updates the two bodies it refers to, so those
    // must still exist.
    for (JointRecord& j : joints.items)
        if (j.alive && j.constraint) world.removeConstraint(j.constraint.get());
    // Walks from the end because each removal shrinks the array being read. The world only holds
    // raw pointers; the records own the objects, so they have to leave the world before the
    // records are freed.
    for (int i = world.getNumCollisionObjects() - 1; i >= 0; --i) {
        btCollisionObject* o = world.getCollisionObjectArray()[i];
        if (btRigidBody* rb = btRigidBody::upcast(o))
            world.removeRigidBody(rb);
        else
            world.removeCollisionObject(o);
    }
}

// Takes the object out and puts it back, which drops its broadphase pairs and has the filter
// decide on them again. It does not stamp, so a caller that changed the object's class must call
// stamp() first.
void PhysicsWorld::Impl::readd(btCollisionObject* object) {
    if (btRigidBody* rb = btRigidBody::upcast(object)) {
        // addRigidBody can overwrite a body's gravity with the world's, so the current value is
        // saved here and restored after the add.
        const btVector3 gravity = rb->getGravity();
        world.removeRigidBody(rb);
        world.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        rb->setGravity(gravity);
    } else {
        world.removeCollisionObject(object);
        world.addCollisionObject(object, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }
}

void PhysicsWorld::Impl::readd_all() {
    // Works on a copy of the list, because readd() removes from and appends to the world's own
    // array while the loop runs.
    std::vector<btCollisionObject*> all;
    all.reserve(static_cast<std::size_t>(world.getNumCollisionObjects()));
    for (int i = 0; i < world.getNumCollisionObjects(); ++i)
        all.push_back(world.getCollisionObjectArray()[i]);
    for (btCollisionObject* o : all) readd(o);
}

PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type; unique_ptr needs that to delete it.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::set_gravity(glm::vec3 gravity) {
    if (!finite(gravity)) {
        log_warning_in("set_gravity", "gravity must be finite; unchanged");
        return;
    }
    impl_->world.setGravity(to_bt(gravity));  // also every body that uses gravity
    // Sleeping bodies do not feel the new gravity until something wakes them, so those that use it
    // are woken now.
    for (BodyRecord& b : impl_->bodies.items)
        if (b.alive && b.use_gravity && !b.kinematic) b.rb->activate(true);
}

glm::vec3 PhysicsWorld::gravity() const {
    return to_glm(impl_->world.getGravity());
}

void PhysicsWorld::set_layers_collide(std::uint32_t a, std::uint32_t b, bool collide) {
    if (a > 31 || b > 31) {
        log_warning_in("set_layers_collide", "layers are 0..31; unchanged");
        return;
    }
    // Kept so that setting a pair to the state it already has skips the costly re-add of every
    // object.
    const bool before = impl_->layers_collide(a, b);
    // Both rows are written to keep the matrix symmetric. Turning off layers 2 and 5 clears bit 5
    // in row 2 and bit 2 in row 5; with a == b the same bit is written twice.
    if (collide) {
        impl_->layer_matrix[a] |= 1u << b;
        impl_->layer_matrix[b] |= 1u << a;
    } else {
        impl_->layer_matrix[a] &= ~(1u << b);
        impl_->layer_matrix[b] &= ~(1u << a);
    }
    if (before != collide) impl_->readd_all();
}

bool PhysicsWorld::layers_collide(std::uint32_t a, std::uint32_t b) const {
    // A layer above 31 gives false without a warning, and the test also keeps the matrix from
    // being read out of range.
    return a <= 31 && b <= 31 && impl_->layers_collide(a, b);
}

void PhysicsWorld::set_bodies_collide(BodyId a, BodyId b, bool collide) {
    Impl& m = *impl_;
    BodyRecord* ra = m.bodies.find(a);
    BodyRecord* rb = m.bodies.find(b);
    if (!ra || !rb) return log_stale("set_bodies_collide");
    // Leaves early for a body against itself and for a pair already in the wanted state. The
    // second case also keeps a pair from being listed twice.
    if (a.index == b.index || bodies_collide(a, b) == collide) return;
    // Pairs are stored with the smaller slot first, so (7, 3) and (3, 7) are one entry.
    const auto key = std::minmax(a.index, b.index);
    if (collide)
        std::erase(m.ignored_bodies, std::pair(key.first, key.second));
    else
        m.ignored_bodies.emplace_back(key.first, key.second);
    // Pairs already in the broadphase are filtered again only when re-added.
    for (BodyRecord* r : {ra, rb}) {
        m.readd(r->rb.get());
        // Followers are Bullet objects of their own with pairs of their own, so re-adding the body
        // alone would leave them with the old decision. Their class has not changed, hence no
        // stamp.
        for (std::uint32_t f : r->followers) m.readd(m.colliders.items[f].object.get());
    }
}

bool PhysicsWorld::bodies_collide(BodyId a, BodyId b) const {
    // A stale handle gives false without logging, the same answer as for a body against itself.
    if (!impl_->bodies.find(a) || !impl_->bodies.find(b)) return false;
    return a.index != b.index && !impl_->bodies_ignored(a.index, b.index);
}

std::size_t PhysicsWorld::body_count() const {
    return impl_->bodies.live;
}
std::size_t PhysicsWorld::collider_count() const {
    return impl_->colliders.live;
}
std::size_t PhysicsWorld::joint_count() const {
    return impl_->joints.live;
}

std::span<const PhysicsContact> PhysicsWorld::contacts_began() const {
    // The span looks straight into the event list, which the next accepted step() clears. Read or
    // copy it before then.
    return impl_->events;
}

void PhysicsWorld::step(float dt) {
    Impl& m = *impl_;
    // A bad time step returns before anything is cleared, so the last events, the pending forces
    // and the kinematic targets all stay as they were.
    if (!positive_finite(dt)) {
        log_warning_in("step", "time step must be above 0; step skipped");
        return;
    }
    m.events.clear();
    m.event_keys.clear();

    for (BodyRecord& b : m.bodies.items) {
        if (!b.alive) continue;
        // The target is used up once. If no new one arrives before the next step, the body stands
        // still and Bullet derives a velocity of zero for it.
        if (b.kinematic) {
            if (b.has_target) {
                b.rb->setWorldTransform(b.target);
                b.has_target = false;
                m.world.updateSingleAabb(b.rb.get());
                // Followers must be moved after the body, as their pose is computed from its
                // current transform.
                m.update_followers(b);
            }
        } else if (!b.pending_force.fuzzyZero()) {
            // A force on a sleeping body would have no effect without this. Forces close to zero
            // never get here, so they do not keep a body awake.
            b.rb->activate(true);
            b.rb->applyCentralForce(b.pending_force);
        }
        // Also cleared for kinematic bodies, so a force added while a body is kinematic does not
        // pile up and kick it once it turns dynamic.
        b.pending_force.setZero();
        // Must be taken before the simulation moves the body, because it is the start of this
        // step's sphere cast.
        if (b.sweep_radius > 0.0f) b.sweep_from = b.rb->getWorldTransform() * b.sweep_point;
    }

    m.world.stepSimulation(dt, 0, dt);

    // Bounds of moved bodies, so that queries until the next step see where they are now
    // (kinematic ones moved before the step and are current).
    for (BodyRecord& b : m.bodies.items) {
        // A sleeping body has not moved, so its bounds and its followers are still right.
        if (!b.alive || b.kinematic || !b.rb->isActive()) continue;
        m.world.updateSingleAabb(b.rb.get());
        m.update_followers(b);
    }

    m.collect_contacts();
}

// Turns this step's contacts into enter events by comparing them with the sorted pair list of the
// last step. Candidates come from the sweeps and the manifolds, are reduced to one event per new
// pair, and the list of touching pairs is then replaced for the next step.
void PhysicsWorld::Impl::collect_contacts() {
    candidates.clear();
    // Swept hits go in first. The first touching candidate of a new pair supplies the event's
    // point and normal, so a sweep's hit wins over a manifold point for the same pair.
    sweep_bodies(candidates);

    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const int points = manifold->getNumContacts();
        // A manifold can exist for two objects that are merely near each other; without points
        // there is nothing to report.
        if (points == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int p = 0; p < points; ++p) {
            const btManifoldPoint& pt = manifold->getContactPoint(p);
            // Looked up per point, not per manifold, because one manifold between two compounds
            // can hold points of several different child colliders.
            const std::uint32_t c0 = collider_at(o0, pt.m_index0);
            const std::uint32_t c1 = collider_at(o1, pt.m_index1);
            if (c0 == no_slot || c1 == no_slot || c0 == c1) continue;
            // Pairs are remembered by serial, not by slot. A slot can be reused after
            // destroy_collider, and a new collider in it would otherwise inherit "already
            // touching" and lose its enter event.
            const std::uint64_t s0 = colliders.items[c0].serial;
            const std::uint64_t s1 = colliders.items[c1].serial;
            Candidate c;
            // Ordered so that the key does not depend on which object Bullet lists first: serials
            // 7 and 4 give {4, 7} either way.
            c.key = PairKey{std::min(s0, s1), std::max(s0, s1)};
            c.a = info(c0);
            c.b = info(c1);
            c.point = pt.getPositionWorldOnB();
            // Bullet gives the normal on the second object, pointing from it towards the first, so
            // it goes with c.a and c.b in this order and must be flipped if they are swapped.
            c.normal = pt.m_normalWorldOnB;
            // Bullet also keeps points whose surfaces are slightly apart; those have a positive
            // distance.
            c.touching = pt.getDistance() <= 0.0f;
            candidates.push_back(c);
        }
    }

    touching_next.clear();
    for (const Candidate& c : candidates) {
        // The binary search relies on the list having been sorted at the end of the last call.
        const bool was = std::binary_search(touching.begin(), touching.end(), c.key);
        // A point at +0.01 m does not start a pair, but it does keep one that was touching in the
        // last step.
        if (!c.touching && !was) continue;
        touching_next.push_back(c.key);
        // A new pair often has several points, and this lets only the first raise an event.
        if (was || std::find(event_keys.begin(), event_keys.end(), c.key) != event_keys.end()) continue;
        event_keys.push_back(c.key);
        events.push_back(PhysicsContact{c.a, c.b, to_glm(c.point), to_glm(c.normal)});
    }
    // Sorting serves both the duplicate removal, which only merges neighbours, and the binary
    // search of the next step.
    std::sort(touching_next.begin(), touching_next.end());
    touching_next.erase(std::unique(touching_next.begin(), touching_next.end()), touching_next.end());
    // Swapping lets both lists keep their memory from step to step.
    touching.swap(touching_next);
}

// --- Bodies --------------------------------------------------------------------------------

void PhysicsWorld::Impl::add_body_to_world(BodyRecord& b) {
    btRigidBody* rb = b.rb.get();
    // The flags are rebuilt from the record on each add, so this also carries out a change between
    // kinematic and dynamic.
    int flags = rb->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    rb->setCollisionFlags(flags);
    int body_flags = rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
    // With this flag, a later change of the world's gravity passes the body by.
    if (!b.use_gravity) body_flags |= BT_DISABLE_WORLD_GRAVITY;
    rb->setFlags(body_flags);
    // Must come before the add, which runs the pair filter on the stamped class.
    stamp(rb);
    world.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Set after the add, because addRigidBody may put in the world's gravity itself.
    rb->setGravity(b.use_gravity ? world.getGravity() : btVector3(0, 0, 0));
    if (b.kinematic) {
        // A kinematic body must not fall asleep, since Bullet derives no velocity for a sleeping
        // one and its contacts would go stale.
        rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // Forced because an ordinary state change does not get a body out of DISABLE_DEACTIVATION,
        // which it may still carry from being kinematic.
        rb->forceActivationState(ACTIVE_TAG);
        rb->activate(true);
    }
}

void PhysicsWorld::Impl::remove_body_from_world(BodyRecord& b) {
    world.removeRigidBody(b.rb.get());
}

// Brings Bullet's mass, inertia and motion factors in line with the record. Call it after a change
// of mass, shape or class. A kinematic body gets mass 0, which Bullet treats as immovable, while
// b.mass keeps the real value for when it turns dynamic.
void PhysicsWorld::Impl::apply_mass(BodyRecord& b) {
    btRigidBody* rb = b.rb.get();
    if (b.kinematic) {
        rb->setMassProps(0.0f, btVector3(0, 0, 0));
    } else {
        btVector3 inertia(0, 0, 0);
        if (b.solids.empty()) {
            // No shape to take it from: a small solid ball's, so joints and spins behave.
            const float i = 0.4f * b.mass * 0.01f;
            // 2/5 m r² with r = 0.1 m, so a 5 kg body gets 0.4 x 5 x 0.01 = 0.02 kg m² about each
            // axis.
            inertia.setValue(i, i, i);
        } else {
            // For a compound, Bullet takes the inertia of the box around all children, so moving,
            // adding or scaling one child changes it.
            rb->getCollisionShape()->calculateLocalInertia(b.mass, inertia);
        }
        rb->setMassProps(b.mass, inertia);
    }
    // Mass 0 marks a Bullet body static; ours never are (kinematic ones must stay in the
    // moving list so that Bullet derives their velocity).
    rb->setCollisionFlags(rb->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
    // Refreshes the world-space inverse inertia from the new local one; otherwise it would stay on
    // the old mass until the next step.
    rb->updateInertiaTensor();
    apply_constraints(b);
}

void PhysicsWorld::Impl::apply_constraints(BodyRecord& b) {
    btRigidBody* rb = b.rb.get();
    const std::uint32_t k = b.constraints;
    const btVector3 linear = factor(k, Freeze::position_x, Freeze::position_y, Freeze::position_z);
    const btVector3 angular = factor(k, Freeze::rotation_x, Freeze::rotation_y, Freeze::rotation_z);
    rb->setLinearFactor(linear);
    rb->setAngularFactor(angular);
    // Bullet's implicit gyroscopic term changes angular velocity past the angular factor, so a
    // spinning body would turn about a frozen axis; bodies with a frozen rotation go without.
    int flags = rb->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    if ((k & Freeze::rotation) == 0) flags |= BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
    rb->setFlags(flags);
    // The factors only scale later forces and impulses. Speed the body already has along a newly
    // frozen axis would carry on, so it is removed here. A kinematic body's velocity comes from
    // its motion and is left alone.
    if (!b.kinematic) {
        rb->setLinearVelocity(rb->getLinearVelocity() * linear);
        rb->setAngularVelocity(rb->getAngularVelocity() * angular);
    }
}

// Builds the body's Bullet shape anew from b.solids. The body is out of the world meanwhile and
// goes back in with fresh pairs, a fresh stamp and awake. Call it after any change to the list of
// solids or to the size of one.
void PhysicsWorld::Impl::rebuild_body_shape(std::uint32_t body_slot) {
    BodyRecord& b = bodies.items[body_slot];
    remove_body_from_world(b);
    // Children are added in the order of b.solids; collider_at and set_collider_offset use the
    // position in that list as the child index.
    auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.solids.size()));
    for (std::uint32_t s : b.solids) {
        ColliderRecord& c = colliders.items[s];
        compound->addChildShape(c.shape_local(), c.bt_shape.get());
    }
    // The shape is used directly only for one solid without offset or rotation. One solid with an
    // offset needs the compound to hold its place, and a body with none gets the empty compound.
    b.uses_compound = !(b.solids.size() == 1 && is_identity(colliders.items[b.solids.front()].shape_local()));
    b.rb->setCollisionShape(b.uses_compound ? static_cast<btCollisionShape*>(compound.get())
                                            : colliders.items[b.solids.front()].bt_shape.get());
    // Done after the shape pointer was switched: the old compound is freed here, and the body must
    // no longer point at it.
    b.compound = std::move(compound);
    if (!b.solids.empty()) {
        // Bullet keeps friction and restitution per object, so the first solid's values hold for
        // the whole body.
        const ColliderRecord& first = colliders.items[b.solids.front()];
        b.rb->setFriction(first.friction);
        b.rb->setRestitution(first.restitution);
    }
    // Comes before the add: it works out the inertia of the new shape and clears the static flag,
    // with which Bullet would file the body among the static ones.
    apply_mass(b);
    add_body_to_world(b);
}

// Places every separate collider object relative to the body's current transform and refreshes its
// bounds, so queries find it there at once. Call it after each change of the body's pose.
void PhysicsWorld::Impl::update_followers(const BodyRecord& b) {
    const btTransform& t = b.rb->getWorldTransform();
    for (std::uint32_t f : b.followers) {
        ColliderRecord& c = colliders.items[f];
        c.object->setWorldTransform(t * c.shape_local());
        world.updateSingleAabb(c.object.get());
    }
}

void PhysicsWorld::Impl::update_joint_enabled(JointRecord& j) {
    // A joint needs at least one dynamic side. Between two kinematic bodies, or a kinematic one
    // and the world, the solver could move neither end, so it is switched off.
    bool enabled = body_motion(j.body_a) == Motion::dynamic;
    if (j.body_b != no_slot) enabled = enabled || body_motion(j.body_b) == Motion::dynamic;
    j.constraint->setEnabled(enabled);
}

// Re-pairs the body's followers after its motion class changed. The stamp comes first because the
// re-add filters by it. The body's own object is not handled here; add_body_to_world does that.
void PhysicsWorld::Impl::refresh_pairs(std::uint32_t body_slot) {
    BodyRecord& b = bodies.items[body_slot];
    for (std::uint32_t f : b.followers) {
        stamp(colliders.items[f].object.get());
        readd(colliders.items[f].object.get());
    }
}

BodyId PhysicsWorld::create_body(const BodyDef& def) {
    Impl& m = *impl_;
    float mass = def.mass;
    // Bad values do not make the creation fail: each is replaced, and the caller gets a valid
    // handle in any case.
    if (!positive_finite(mass) || mass > max_mass) {
        log_error_in("create_body", "mass must be above 0 kg and finite; using 1 kg");
        mass = 1.0f;
    }
    glm::vec3 position = def.position;
    glm::quat rotation = normalized(def.rotation);
    // Tests the caller's raw rotation, as normalized() has already turned a broken one into
    // identity. One bad part resets both position and rotation.
    if (!finite(position) || !finite(def.rotation)) {
        log_error_in("create_body", "pose must be finite; placed at the origin");
        position = glm::vec3(0.0f);
        rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    // A velocity that is not finite becomes zero without a log entry.
    const glm::vec3 velocity = finite(def.velocity) ? def.velocity : glm::vec3(0.0f);
    const glm::vec3 spin = finite(def.angular_velocity) ? def.angular_velocity : glm::vec3(0.0f);

    const std::uint32_t slot = m.bodies.allocate();
    BodyRecord& b = m.bodies.items[slot];
    b.serial = m.next_serial++;
    b.user = def.user;
    b.mass = mass;
    b.kinematic = def.kinematic;
    b.use_gravity = def.use_gravity;
    // Bits outside the known freeze flags are dropped.
    b.constraints = def.constraints & Freeze::all;
    // The empty compound gives Bullet a valid shape until the first solid collider arrives.
    b.compound = std::make_unique<btCompoundShape>(false);
    // There is no motion state: poses are read from and written to the body directly. The zero
    // inertia is a placeholder that apply_mass fills in below.
    btRigidBody::btRigidBodyConstructionInfo ci(mass, nullptr, b.compound.get(), btVector3(0, 0, 0));
    ci.m_linearDamping =
        std::clamp(std::isfinite(def.linear_damping) ? def.linear_damping : 0.0f, 0.0f, 1.0f);
    ci.m_angularDamping =
        std::clamp(std::isfinite(def.angular_damping) ? def.angular_damping : 0.0f, 0.0f, 1.0f);
    b.rb = std::make_unique<btRigidBody>(ci);
    btRigidBody* rb = b.rb.get();
    rb->setUserIndex(kind_body);
    rb->setUserIndex2(static_cast<int>(slot));
    const btTransform t = to_bt(position, rotation);
    rb->setWorldTransform(t);
    // Bullet derives a kinematic body's velocity from the difference between this transform and
    // the world one. Left at the origin, a body created 5 m away would seem to move at 5 / 0.02 =
    // 250 m/s in its first step.
    rb->setInterpolationWorldTransform(t);
    if (!std::isfinite(def.ccd_radius) || def.ccd_radius < 0.0f || !std::isfinite(def.sweep_radius) ||
        def.sweep_radius < 0.0f || !finite(def.sweep_point))
        log_error_in("create_body", "ccd and sweep radii must be 0 or more and finite; off where not");
    if (positive_finite(def.ccd_radius)) {
        // Bullet sweeps the body only when it moves further than this in one step. A radius of 0.1
        // m gives 0.05 m, which is 2.5 m/s at a step of 0.02 s.
        rb->setCcdMotionThreshold(def.ccd_radius * 0.5f);
        rb->setCcdSweptSphereRadius(def.ccd_radius);
    }
    if (positive_finite(def.sweep_radius) && finite(def.sweep_point)) {
        b.sweep_radius = def.sweep_radius;
        b.sweep_point = to_bt(def.sweep_point);
    }
    // Before the velocities, because it sets the linear and angular factors they are multiplied
    // by.
    m.apply_mass(b);
    if (!b.kinematic) {
        rb->setLinearVelocity(to_bt(velocity) * rb->getLinearFactor());
        rb->setAngularVelocity(to_bt(spin) * rb->getAngularFactor());
    }
    m.add_body_to_world(b);
    return BodyId{slot, b.generation};
}

// Destroys the body and its joints but not its colliders: those stay in the world as static ones,
// exactly where they were.
void PhysicsWorld::destroy_body(BodyId id) {
    Impl& m = *impl_;
    BodyRecord* b = m.bodies.find(id);
    if (!b) {
        log_stale("destroy_body");
        return;
    }
    // destroy_joint takes the joint out of this list, which is what ends the loop.
    while (!b->joints.empty())
        destroy_joint(JointId{b->joints.back(), m.joints.items[b->joints.back()].generation});
    const btTransform t = b->rb->getWorldTransform();
    m.remove_body_from_world(*b);
    // Forgets the body's ignored pairs, which are stored by slot; a later body in the same slot
    // would inherit them.
    std::erase_if(m.ignored_bodies,
                  [&](const auto& p) { return p.first == id.index || p.second == id.index; });
    // A copied list of both kinds, solids and followers, since each needs a static object of its
    // own now.
    std::vector<std::uint32_t> attached = b->solids;
    attached.insert(attached.end(), b->followers.begin(), b->followers.end());
    for (std::uint32_t s : attached) {
        ColliderRecord& c = m.colliders.items[s];
        m.drop_object(c);
        // The link is cleared and the owner pose set before make_object, which picks the static
        // flag and the world pose from them. The local offset is kept, so t times the offset is
        // the place the collider had on the body.
        c.body = no_slot;
        c.owner = t;
        m.make_object(s);
    }
    m.bodies.release(id.index);
}

bool PhysicsWorld::valid(BodyId id) const {
    return impl_->bodies.find(id) != nullptr;
}

std::uint64_t PhysicsWorld::body_user(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("body_user");
        return 0;
    }
    return b->user;
}

// Calls add up until the next step, which applies the sum once and clears it. Values that are not
// finite are refused because a single NaN would spoil the whole sum.
void PhysicsWorld::add_force(BodyId id, glm::vec3 force) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("add_force");
    if (!finite(force)) return log_warning_in("add_force", "force must be finite; ignored");
    b->pending_force += to_bt(force);
}

void PhysicsWorld::set_velocity(BodyId id, glm::vec3 velocity) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_velocity");
    if (!finite(velocity)) return log_warning_in("set_velocity", "velocity must be finite; ignored");
    // The factor keeps frozen axes at zero, so a velocity of (1, 2, 3) on a body with frozen y
    // becomes (1, 0, 3).
    b->rb->setLinearVelocity(to_bt(velocity) * b->rb->getLinearFactor());
    // Setting a velocity does not wake a sleeping body by itself.
    if (!b->kinematic) b->rb->activate(true);
}

glm::vec3 PhysicsWorld::velocity(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("velocity");
        return glm::vec3(0.0f);
    }
    return to_glm(b->rb->getLinearVelocity());
}

void PhysicsWorld::set_angular_velocity(BodyId id, glm::vec3 velocity) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_angular_velocity");
    if (!finite(velocity)) return log_warning_in("set_angular_velocity", "velocity must be finite; ignored");
    b->rb->setAngularVelocity(to_bt(velocity) * b->rb->getAngularFactor());
    if (!b->kinematic) b->rb->activate(true);
}

glm::vec3 PhysicsWorld::angular_velocity(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("angular_velocity");
        return glm::vec3(0.0f);
    }
    return to_glm(b->rb->getAngularVelocity());
}

// Teleports the body: both transforms are set, so no velocity is derived from the jump. A dynamic
// body keeps the velocity it had.
void PhysicsWorld::set_pose(BodyId id, glm::vec3 position, glm::quat rotation) {
    Impl& m = *impl_;
    BodyRecord* b = m.bodies.find(id);
    if (!b) return log_stale("set_pose");
    if (!finite(position) || !finite(rotation))
        return log_warning_in("set_pose", "pose must be finite; ignored");
    const btTransform t = to_bt(position, normalized(rotation));
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    // A target still waiting from move_kinematic would undo the teleport in the next step.
    b->has_target = false;
    if (!b->kinematic) b->rb->activate(true);
    m.world.updateSingleAabb(b->rb.get());
    m.update_followers(*b);
}

BodyPose PhysicsWorld::pose(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("pose");
        return BodyPose{};
    }
    // This is the current pose. A target given to move_kinematic shows up here only after the step
    // that applies it.
    const btTransform& t = b->rb->getWorldTransform();
    return BodyPose{to_glm(t.getOrigin()), to_glm(t.getRotation())};
}

void PhysicsWorld::move_kinematic(BodyId id, glm::vec3 position, glm::quat rotation) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("move_kinematic");
    if (!finite(position) || !finite(rotation))
        return log_warning_in("move_kinematic", "pose must be finite; ignored");
    if (!b->kinematic) {
        log_warning_in("move_kinematic", "body is not kinematic; teleported instead");
        set_pose(id, position, rotation);
        return;
    }
    // Only stored here; step() applies it. With several calls between two steps the last one wins.
    b->target = to_bt(position, normalized(rotation));
    b->has_target = true;
}

// Switches a body between kinematic and dynamic. It leaves the world first, its flags, mass and
// velocity are reset, and it is added again so that its pairs are filtered under the new class.
void PhysicsWorld::set_kinematic(BodyId id, bool kinematic) {
    Impl& m = *impl_;
    BodyRecord* b = m.bodies.find(id);
    if (!b) return log_stale("set_kinematic");
    if (b->kinematic == kinematic) return;
    // A waiting target is applied at once, because step() looks at targets of kinematic bodies
    // only and the move would be lost.
    if (b->has_target) {
        b->rb->setWorldTransform(b->target);
        b->has_target = false;
    }
    m.remove_body_from_world(*b);
    b->kinematic = kinematic;
    btRigidBody* rb = b->rb.get();
    // Makes both transforms equal, so that the next step does not derive a velocity from a move
    // made before the switch.
    rb->setInterpolationWorldTransform(rb->getWorldTransform());
    // The body starts its new mode at rest; a caller that wants it to keep moving has to set the
    // velocity after this call.
    rb->setLinearVelocity(btVector3(0, 0, 0));
    rb->setAngularVelocity(btVector3(0, 0, 0));
    rb->clearForces();
    // The mass goes to 0 or back to the stored value before the add, which depends on the flags
    // set there.
    m.apply_mass(*b);
    m.add_body_to_world(*b);
    // Followers take their motion class from the body, so their pairs change with it.
    m.refresh_pairs(id.index);
    // A joint's other side may be kinematic too, so the switch can turn the joint on or off.
    for (std::uint32_t j : b->joints) m.update_joint_enabled(m.joints.items[j]);
}

bool PhysicsWorld::kinematic(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("kinematic");
        return false;
    }
    return b->kinematic;
}

void PhysicsWorld::set_use_gravity(BodyId id, bool use_gravity) {
    Impl& m = *impl_;
    BodyRecord* b = m.bodies.find(id);
    if (!b) return log_stale("set_use_gravity");
    b->use_gravity = use_gravity;
    // The flag decides whether later changes of world gravity reach the body; setGravity below
    // changes what acts on it now. Both are needed.
    int flags = b->rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY;
    if (!use_gravity) flags |= BT_DISABLE_WORLD_GRAVITY;
    b->rb->setFlags(flags);
    b->rb->setGravity(use_gravity ? m.world.getGravity() : btVector3(0, 0, 0));
    // A sleeping body would otherwise hang in place after its gravity is turned on.
    if (!b->kinematic) b->rb->activate(true);
}

bool PhysicsWorld::use_gravity(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("use_gravity");
        return false;
    }
    return b->use_gravity;
}

void PhysicsWorld::set_constraints(BodyId id, std::uint32_t constraints) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_constraints");
    // Replaces the whole set; flags left out are released.
    b->constraints = constraints & Freeze::all;
    impl_->apply_constraints(*b);
}

std::uint32_t PhysicsWorld::constraints(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("constraints");
        return 0;
    }
    return b->constraints;
}

void PhysicsWorld::set_mass(BodyId id, float mass) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_mass");
    if (!positive_finite(mass) || mass > max_mass)
        return log_warning_in("set_mass", "mass must be above 0 kg and finite; unchanged");
    // Stored for a kinematic body as well. apply_mass keeps Bullet's mass at 0 for it, and the new
    // value takes effect when the body turns dynamic.
    b->mass = mass;
    impl_->apply_mass(*b);
}

float PhysicsWorld::mass(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("mass");
        return 0.0f;
    }
    // The record's mass, not Bullet's, which is 0 while the body is kinematic.
    return b->mass;
}

void PhysicsWorld::set_sweep(BodyId id, float radius, glm::vec3 point) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_sweep");
    if (!std::isfinite(radius) || radius < 0.0f || !finite(point))
        return log_warning_in("set_sweep", "radius must be 0 or more and the point finite; unchanged");
    // A radius of 0 turns the sweep off, because step() records a start point only for radii above
    // 0.
    b->sweep_radius = radius;
    b->sweep_point = to_bt(point);
}

void PhysicsWorld::set_ccd_radius(BodyId id, float radius) {
    BodyRecord* b = impl_->bodies.find(id);
    if (!b) return log_stale("set_ccd_radius");
    if (!std::isfinite(radius) || radius < 0.0f)
        return log_warning_in("set_ccd_radius", "radius must be 0 or more; unchanged");
    // Radius 0 also sets the threshold to 0, which Bullet takes as "no continuous collision" for
    // this body.
    b->rb->setCcdMotionThreshold(radius * 0.5f);
    b->rb->setCcdSweptSphereRadius(radius);
}

bool PhysicsWorld::sleeping(BodyId id) const {
    const BodyRecord* b = impl_->bodies.find(id);
    if (!b) {
        log_stale("sleeping");
        return false;
    }
    // Kinematic bodies are never reported as sleeping.
    return !b->kinematic && !b->rb->isActive();
}

// --- Colliders -----------------------------------------------------------------------------

btTransform PhysicsWorld::Impl::collider_world(const ColliderRecord& c) const {
    // On a body, the pose follows the body and c.owner is ignored; c.owner counts only for
    // colliders without one.
    if (c.body != no_slot) return bodies.items[c.body].rb->getWorldTransform() * c.shape_local();
    return c.owner * c.shape_local();
}

// Checks the definition and builds the Bullet shape into a record that has no slot yet. On failure
// the record may be half filled, so the caller must throw it away.
bool PhysicsWorld::Impl::build_shape(ColliderRecord& c, const ColliderDef& def) {
    c.shape = def.shape;
    switch (def.shape) {
        case ShapeType::box: {
            const glm::vec3 h = def.half_extents;
            if (!positive_finite(h.x) || !positive_finite(h.y) || !positive_finite(h.z)) {
                log_error_in("create_collider", "box half extents must be above 0");
                return false;
            }
            // The margin is a tenth of the smallest half extent, at most 0.04 m: half extents of
            // (0.4, 0.02, 0.02) get 0.002, and a box of at least 0.4 each way gets the full 0.04.
            auto box = std::make_unique<btBoxShape>(to_bt(h));
            // Bullet's default margin would eat thin boxes (an arrow's) from the inside.
            box->setMargin(std::min(0.04f, 0.1f * std::min({h.x, h.y, h.z})));
            c.bt_shape = std::move(box);
            return true;
        }
        case ShapeType::sphere:
            if (!positive_finite(def.radius)) {
                log_error_in("create_collider", "sphere radius must be above 0");
                return false;
            }
            c.bt_shape = std::make_unique<btSphereShape>(def.radius);
            return true;
        case ShapeType::capsule: {
            if (!positive_finite(def.radius) || !std::isfinite(def.height)) {
                log_error_in("create_collider", "capsule radius must be above 0 and height finite");
                return false;
            }
            // Bullet wants the length between the two cap centres, while def.height is the total.
            // Height 1.8 with radius 0.3 leaves 1.2; a height below two radii leaves 0, which is a
            // sphere.
            const float middle = std::max(0.0f, def.height - 2.0f * def.radius);
            switch (def.axis) {
                case Axis::x:
                    c.bt_shape = std::make_unique<btCapsuleShapeX>(def.radius, middle);
                    break;
                case Axis::z:
                    c.bt_shape = std::make_unique<btCapsuleShapeZ>(def.radius, middle);
                    break;
                default:
                    c.bt_shape = std::make_unique<btCapsuleShape>(def.radius, middle);
                    break;
            }
            return true;
        }
        case ShapeType::mesh: {
            if (def.indices.empty() || def.indices.size() % 3 != 0 || def.vertices.size() < 3) {
                log_error_in("create_collider", "mesh needs vertices and three indices a triangle");
                return false;
            }
            // Bullet reads the indices as signed int, so each must fit that type as well as name
            // an existing vertex.
            for (std::uint32_t i : def.indices) {
                if (i >= def.vertices.size() ||
                    i > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) {
                    log_error_in("create_collider", "mesh index out of range");
                    return false;
                }
            }
            // The vertices are copied into the record because Bullet keeps pointers to them
            // instead of copying. Neither vector may change size while the shape lives.
            c.vertices.reserve(def.vertices.size() * 3);
            for (const glm::vec3& v : def.vertices) {
                if (!finite(v)) {
                    log_error_in("create_collider", "mesh vertices must be finite");
                    return false;
                }
                c.vertices.insert(c.vertices.end(), {v.x, v.y, v.z});
            }
            c.indices.assign(def.indices.begin(), def.indices.end());
            btIndexedMesh part;
            part.m_numTriangles = static_cast<int>(c.indices.size() / 3);
            part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(c.indices.data());
            // Strides are in bytes: three 4-byte indices make 12 per triangle.
            part.m_triangleIndexStride = 3 * sizeof(int);
            part.m_numVertices = static_cast<int>(def.vertices.size());
            part.m_vertexBase = reinterpret_cast<const unsigned char*>(c.vertices.data());
            part.m_vertexStride = 3 * sizeof(float);
            part.m_indexType = PHY_INTEGER;
            part.m_vertexType = PHY_FLOAT;
            c.mesh_interface = std::make_unique<btTriangleIndexVertexArray>();
            c.mesh_interface->addIndexedMesh(part, PHY_INTEGER);
            c.bt_shape = std::make_unique<btBvhTriangleMeshShape>(c.mesh_interface.get(), true);
            return true;
        }
        case ShapeType::height_field: {
            // Negative counts are raised to 0 first, since converting them to size_t would give
            // huge numbers.
            const std::size_t n = static_cast<std::size_t>(std::max(def.columns, 0)) *
                                  static_cast<std::size_t>(std::max(def.rows, 0));
            // Two samples each way are the least that form a cell.
            if (def.columns < 2 || def.rows < 2 || def.heights.size() != n) {
                log_error_in("create_collider", "height field needs rows x columns (each >= 2) heights");
                return false;
            }
            if (!positive_finite(def.cell_size.x) || !positive_finite(def.cell_size.y)) {
                log_error_in("create_collider", "height field cell size must be above 0");
                return false;
            }
            // Bullet reads the samples through a pointer, so the record keeps its own copy for as
            // long as the shape lives.
            c.heights.assign(def.heights.begin(), def.heights.end());
            float lo = c.heights.front();
            float hi = lo;
            for (float h : c.heights) {
                if (!std::isfinite(h)) {
                    log_error_in("create_collider", "height field heights must be finite");
                    return false;
                }
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
            // The lowest and highest sample are kept because apply_scale needs their middle to
            // undo Bullet's centring.
            c.height_min = lo;
            c.height_max = hi;
            c.cell_size = def.cell_size;
            c.columns = def.columns;
            c.rows = def.rows;
            // The 1 selects y as the up axis. Columns run along x and rows along z.
            auto field = std::make_unique<btHeightfieldTerrainShape>(def.columns, def.rows, c.heights.data(),
                                                                     lo, hi, 1, false);
            // Prepares the height bounds that Bullet uses to skip cells in ray casts; they would
            // have to be rebuilt if the samples changed.
            field->buildAccelerator();
            c.bt_shape = std::move(field);
            return true;
        }
    }
    log_error_in("create_collider", "unknown shape");
    return false;
}

// Sets the scale outright; it does not multiply the one before. For a height field it also
// recomputes shape_adjust, so the collider's world transform has to be refreshed afterwards.
void PhysicsWorld::Impl::apply_scale(ColliderRecord& c, glm::vec3 scale) {
    c.scale = scale;
    if (c.shape == ShapeType::height_field) {
        // The samples lie one unit apart in the shape, so the cell size goes into the scale.
        // cell_size.y is the spacing along z.
        const btVector3 s(c.cell_size.x * scale.x, scale.y, c.cell_size.y * scale.z);
        c.bt_shape->setLocalScaling(s);
        // Bullet centres a height field on its bounds; ours starts at sample (0, 0).
        const btVector3 centre(0.5f * static_cast<float>(c.columns - 1), 0.5f * (c.height_min + c.height_max),
                               0.5f * static_cast<float>(c.rows - 1));
        c.shape_adjust.setIdentity();
        // Example: 3 columns, 5 rows, heights 0 to 4 and cells of 2 x 2 m at scale 1 give a centre
        // of (1, 2, 2) times (2, 1, 2) = (2, 2, 4). Shifting by that puts sample (0, 0) at the
        // collider's origin.
        c.shape_adjust.setOrigin(centre * s);
    } else {
        c.bt_shape->setLocalScaling(to_bt(scale));
    }
}

// Gives a collider a Bullet object of its own and adds it to the world. It is for static
// colliders, characters and followers, not for solids on a body, which live in the body's shape.
// Body, character, local and owner pose must be set before the call, as flags and transform come
// from them.
void PhysicsWorld::Impl::make_object(std::uint32_t slot) {
    ColliderRecord& c = colliders.items[slot];
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(c.bt_shape.get());
    object->setUserIndex(kind_collider);
    object->setUserIndex2(static_cast<int>(slot));
    object->setFriction(c.friction);
    object->setRestitution(c.restitution);
    int flags = 0;
    if (c.body != no_slot || c.character != no_slot) {
        // Marks a follower or character collider as moved from outside, so Bullet does not treat
        // it as unmoving scenery.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    if (!c.solid()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(flags);
    object->setWorldTransform(collider_world(c));
    object->setInterpolationWorldTransform(object->getWorldTransform());
    // Before the add, for the same reason as with bodies: adding runs the pair filter on the
    // stamp.
    stamp(object.get());
    world.addCollisionObject(object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    // Static objects rest as sleeping, while followers and character colliders must never fall
    // asleep.
    object->forceActivationState(flags & btCollisionObject::CF_STATIC_OBJECT ? ISLAND_SLEEPING
                                                                             : DISABLE_DEACTIVATION);
    c.object = std::move(object);
}

void PhysicsWorld::Impl::drop_object(ColliderRecord& c) {
    // A solid on a body has no object of its own, so there is nothing to do for it.
    if (!c.object) return;
    // The world holds a raw pointer, so the object must leave it before it is freed.
    world.removeCollisionObject(c.object.get());
    c.object.reset();
}

// Takes a collider off its body and leaves it without any Bullet object. The caller must then make
// a static one, attach it elsewhere or release it. A collider without a body is left untouched.
void PhysicsWorld::Impl::detach_from_body(std::uint32_t slot) {
    ColliderRecord& c = colliders.items[slot];
    if (c.body == no_slot) return;
    const std::uint32_t body_slot = c.body;
    BodyRecord& b = bodies.items[body_slot];
    // The body's pose becomes the owner pose, so with the unchanged local offset the collider
    // keeps its place in the world.
    c.owner = b.rb->getWorldTransform();
    // Having no object of its own means it sits in the body's shape. This must be read before
    // drop_object, after which no collider has one.
    const bool was_solid = !c.object;
    drop_object(c);
    // It is in just one of the two lists; erasing from the other does nothing.
    std::erase(b.solids, slot);
    std::erase(b.followers, slot);
    c.body = no_slot;
    // Comes last, when the collider is no longer listed, so the new shape is built without it.
    if (was_solid) rebuild_body_shape(body_slot);
}

ColliderId PhysicsWorld::create_collider(const ColliderDef& def) {
    Impl& m = *impl_;
    BodyRecord* body = nullptr;
    // An empty handle asks for a static collider; a given but stale one is an error and does not
    // turn into static.
    if (def.body) {
        body = m.bodies.find(def.body);
        if (!body) {
            log_error_in("create_collider", "body handle is stale; collider not created");
            return ColliderId{};
        }
        if (def.shape == ShapeType::mesh || def.shape == ShapeType::height_field) {
            log_error_in("create_collider", "mesh and height-field colliders are static only");
            return ColliderId{};
        }
    }
    if (!finite(def.offset) || !finite(def.local_rotation) || !finite(def.position) ||
        !finite(def.rotation)) {
        log_error_in("create_collider", "pose must be finite; collider not created");
        return ColliderId{};
    }
    if (!positive_finite(def.scale.x) || !positive_finite(def.scale.y) || !positive_finite(def.scale.z)) {
        log_error_in("create_collider", "scale must be above 0; collider not created");
        return ColliderId{};
    }
    if (def.layer > 31) {
        log_error_in("create_collider", "layer must be 0..31; collider not created");
        return ColliderId{};
    }
    // Built outside the slot table, so a refused shape leaves no slot behind.
    ColliderRecord built;
    if (!m.build_shape(built, def)) return ColliderId{};

    const std::uint32_t slot = m.colliders.allocate();
    ColliderRecord& c = m.colliders.items[slot];
    // Moving the built record in would overwrite the slot's generation, and with it the check that
    // exposes stale handles, so it is saved and put back.
    const std::uint32_t generation = c.generation;
    c = std::move(built);
    c.generation = generation;
    c.alive = true;
    c.serial = m.next_serial++;
    c.trigger = def.trigger;
    c.no_response = def.no_response;
    c.layer = def.layer;
    // Friction that is not finite becomes 0.6 and a negative one 0. Restitution is held within
    // 0..1.
    c.friction = std::isfinite(def.friction) ? std::max(def.friction, 0.0f) : 0.6f;
    c.restitution = std::isfinite(def.restitution) ? std::clamp(def.restitution, 0.0f, 1.0f) : 0.0f;
    c.user = def.user;
    c.local = to_bt(def.offset, normalized(def.local_rotation));
    // Used only while the collider has no body; detach_from_body overwrites it later.
    c.owner = to_bt(def.position, normalized(def.rotation));
    // The mesh interface points into the record's own vectors, which moved with it intact.
    m.apply_scale(c, def.scale);
    if (def.body) {
        c.body = def.body.index;
        BodyRecord& b = m.bodies.items[def.body.index];
        // A solid joins the body's shape and causes a rebuild; a trigger or a collider without
        // response gets its own object and follows.
        if (c.solid()) {
            b.solids.push_back(slot);
            m.rebuild_body_shape(def.body.index);
        } else {
            b.followers.push_back(slot);
            m.make_object(slot);
        }
    } else {
        m.make_object(slot);
    }
    return ColliderId{slot, generation};
}

void PhysicsWorld::destroy_collider(ColliderId id) {
    Impl& m = *impl_;
    ColliderRecord* c = m.colliders.find(id);
    if (!c) return log_stale("destroy_collider");
    if (c->character != no_slot)
        return log_warning_in("destroy_collider", "a character's collider goes with destroy_character");
    // The body's shape is rebuilt without the collider first, so that it does not point at a shape
    // about to be freed.
    m.detach_from_body(id.index);
    // Removes the object of a static collider, which detach_from_body leaves alone; after a detach
    // from a body there is nothing left to drop.
    m.drop_object(m.colliders.items[id.index]);
    m.colliders.release(id.index);
}

bool PhysicsWorld::valid(ColliderId id) const {
    return impl_->colliders.find(id) != nullptr;
}

ColliderInfo PhysicsWorld::collider_info(ColliderId id) const {
    if (!impl_->colliders.find(id)) {
        log_stale("collider_info");
        return ColliderInfo{};
    }
    return impl_->info(id.index);
}

void PhysicsWorld::set_collider_pose(ColliderId id, glm::vec3 position, glm::quat rotation) {
    Impl& m = *impl_;
    ColliderRecord* c = m.colliders.find(id);
    if (!c) return log_stale("set_collider_pose");
    if (!finite(position) || !finite(rotation))
        return log_warning_in("set_collider_pose", "pose must be finite; ignored");
    if (c->body != no_slot || c->character != no_slot)
        return log_warning_in("set_collider_pose", "collider moves with its body or character; ignored");
    // Only the owner pose changes. The local offset still applies on top, so with an offset the
    // collider does not sit exactly at the given position.
    c->owner = to_bt(position, normalized(rotation));
    c->object->setWorldTransform(m.collider_world(*c));
    // Needed for every move, since the world does not refresh the bounds of static objects by
    // itself.
    m.world.updateSingleAabb(c->object.get());
}

BodyPose PhysicsWorld::collider_pose(ColliderId id) const {
    const ColliderRecord* c = impl_->colliders.find(id);
    if (!c) {
        log_stale("collider_pose");
        return BodyPose{};
    }
    // Takes the centring shift back out, so a height field reports the pose of its sample (0, 0)
    // and not of Bullet's centre.
    btTransform t = impl_->collider_world(*c) * c->shape_adjust.inverse();
    return BodyPose{to_glm(t.getOrigin()), to_glm(t.getRotation())};
}

// Moves a collider to another body, or makes it static when the body handle is empty. The handle
// and the serial stay the same, so pairs already touching are still known after the move.
void PhysicsWorld::attach_collider(ColliderId id, BodyId body, glm::vec3 offset, glm::quat local_rotation) {
    Impl& m = *impl_;
    ColliderRecord* c = m.colliders.find(id);
    if (!c) return log_stale("attach_collider");
    if (c->character != no_slot)
        return log_warning_in("attach_collider", "a character's collider cannot be attached");
    if (!finite(offset) || !finite(local_rotation))
        return log_warning_in("attach_collider", "pose must be finite; ignored");
    if (!body) {
        // Static where it is now: its world pose becomes the owner pose, offset kept.
        if (c->body == no_slot) return;
        // Stores the body's pose as the owner pose, from which make_object then places the static
        // collider.
        m.detach_from_body(id.index);
        m.make_object(id.index);
        return;
    }
    if (!m.bodies.find(body)) return log_stale("attach_collider");
    if (c->shape == ShapeType::mesh || c->shape == ShapeType::height_field)
        return log_warning_in("attach_collider", "mesh and height-field colliders are static only");
    // Does nothing for a static collider; its object is removed by drop_object below instead.
    // After both calls the collider has no object, whichever way it came.
    m.detach_from_body(id.index);
    ColliderRecord& r = m.colliders.items[id.index];
    m.drop_object(r);
    r.body = body.index;
    r.local = to_bt(offset, normalized(local_rotation));
    BodyRecord& b = m.bodies.items[body.index];
    if (r.solid()) {
        b.solids.push_back(id.index);
        m.rebuild_body_shape(body.index);
    } else {
        b.followers.push_back(id.index);
        m.make_object(id.index);
    }
}

void PhysicsWorld::set_collider_scale(ColliderId id, glm::vec3 scale) {
    Impl& m = *impl_;
    ColliderRecord* c = m.colliders.find(id);
    if (!c) return log_stale("set_collider_scale");
    if (!positive_finite(scale.x) || !positive_finite(scale.y) || !positive_finite(scale.z))
        return log_warning_in("set_collider_scale", "scale must be above 0; unchanged");
    if (c->character != no_slot)
        return log_warning_in("set_collider_scale", "a character's collider keeps its size");
    m.apply_scale(*c, scale);
    if (c->body != no_slot && c->solid()) {
        // The size is part of the body's bounds and inertia, so the body's shape is built again.
        m.rebuild_body_shape(c->body);
    } else if (c->object) {
        // The pose must be set again too, because scaling a height field moves its centre.
        c->object->setWorldTransform(m.collider_world(*c));
        m.world.updateSingleAabb(c->object.get());
    }
}

void PhysicsWorld::set_collider_offset(ColliderId id, glm::vec3 offset, glm::quat local_rotation) {
    Impl& m = *impl_;
    ColliderRecord* c = m.colliders.find(id);
    if (!c) return log_stale("set_collider_offset");
    if (!finite(offset) || !finite(local_rotation))
        return log_warning_in("set_collider_offset", "pose must be finite; ignored");
    if (c->character != no_slot)
        return log_warning_in("set_collider_offset", "a character's collider keeps its place");
    c->local = to_bt(offset, normalized(local_rotation));
    if (c->body != no_slot && c->solid()) {
        BodyRecord& b = m.bodies.items[c->body];
        // The position in this list is also the child index in the compound.
        const auto it = std::find(b.solids.begin(), b.solids.end(), id.index);
        if (b.uses_compound && it != b.solids.end()) {
            // Animated hit boxes move a little every step: update the child in place.
            b.compound->updateChildTransform(static_cast<int>(it - b.solids.begin()), c->shape_local(), true);
            // The moved child changes the body's inertia, which has to follow before the next
            // step.
            m.apply_mass(b);
            m.world.updateSingleAabb(b.rb.get());
        } else {
            // Reached when the body uses the lone shape directly: there is no child to move, and
            // an offset now calls for a compound.
            m.rebuild_body_shape(c->body);
        }
    } else if (c->object) {
        c->object->setWorldTransform(m.collider_world(*c));
        m.world.updateSingleAabb(c->object.get());
    }
}

// --- Joints --------------------------------------------------------------------------------

JointId PhysicsWorld::create_joint(const JointDef& def) {
    Impl& m = *impl_;
    BodyRecord* a = m.bodies.find(def.body_a);
    BodyRecord* b = def.body_b ? m.bodies.find(def.body_b) : nullptr;
    // An empty second handle ties the first body to the world, but a stale one is an error, so a
    // lost body does not silently become a fixed anchor.
    if (!a || (def.body_b && !b)) {
        log_error_in("create_joint", "body handle is stale; joint not created");
        return JointId{};
    }
    if (a == b) {
        log_error_in("create_joint", "a joint needs two different bodies; joint not created");
        return JointId{};
    }
    if (!finite(def.anchor) || !finite(def.twist_axis)) {
        log_error_in("create_joint", "anchor and axis must be finite; joint not created");
        return JointId{};
    }
    const btVector3 anchor = to_bt(def.anchor);
    std::unique_ptr<btTypedConstraint> constraint;
    if (def.type == JointType::ball) {
        // The anchor is a world point turned into each body's own space at its present pose, so
        // the bodies must be in place before they are joined. An unrotated body at x = 2 with the
        // anchor at x = 3 gets a pivot of x = 1.
        const btVector3 pivot_a = a->rb->getWorldTransform().inverse() * anchor;
        if (b) {
            const btVector3 pivot_b = b->rb->getWorldTransform().inverse() * anchor;
            constraint = std::make_unique<btPoint2PointConstraint>(*a->rb, *b->rb, pivot_a, pivot_b);
        } else {
            constraint = std::make_unique<btPoint2PointConstraint>(*a->rb, pivot_a);
        }
    } else {
        btVector3 x = to_bt(def.twist_axis);
        // A missing axis falls back to y, as a zero vector cannot be normalized.
        if (x.length2() < 1e-12f) x = btVector3(0, 1, 0);
        x.normalize();
        // Bullet twists about the frame's x axis.
        btVector3 y;
        btVector3 z;
        // Fills y and z with two unit vectors at right angles to x and to each other.
        btPlaneSpace1(x, y, z);
        // The constructor takes rows, so listing the x parts first makes x, y and z the columns,
        // which are the frame's axes.
        btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        const btTransform frame(basis, anchor);
        // Both bodies get the same world frame in their own space, so the pose at creation is the
        // joint's rest pose, with no swing or twist.
        const btTransform frame_a = a->rb->getWorldTransform().inverse() * frame;
        std::unique_ptr<btConeTwistConstraint> cone;
        if (b) {
            const btTransform frame_b = b->rb->getWorldTransform().inverse() * frame;
            cone = std::make_unique<btConeTwistConstraint>(*a->rb, *b->rb, frame_a, frame_b);
        } else {
            cone = std::make_unique<btConeTwistConstraint>(*a->rb, frame_a);
        }
        // Limits are radians within 0..pi: -1 becomes 0, 4 becomes about 3.14, and a value that is
        // not finite becomes 0, which allows no movement that way.
        auto limit = [](float v) { return std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, SIMD_PI); };
        cone->setLimit(limit(def.swing_limit_1), limit(def.swing_limit_2), limit(def.twist_limit));
        constraint = std::move(cone);
    }
    // The slot is taken only after all checks have passed, so a refused joint leaves nothing to
    // clean up.
    const std::uint32_t slot = m.joints.allocate();
    JointRecord& j = m.joints.items[slot];
    j.constraint = std::move(constraint);
    j.body_a = def.body_a.index;
    j.body_b = def.body_b ? def.body_b.index : no_slot;
    // The second argument switches off collisions between the two joined bodies, hence the
    // negation.
    m.world.addConstraint(j.constraint.get(), !def.collide_connected);
    m.update_joint_enabled(j);
    // Each body lists its joints so that destroy_body can remove them and set_kinematic can switch
    // them.
    m.bodies.items[j.body_a].joints.push_back(slot);
    if (j.body_b != no_slot) m.bodies.items[j.body_b].joints.push_back(slot);
    return JointId{slot, j.generation};
}

void PhysicsWorld::destroy_joint(JointId id) {
    Impl& m = *impl_;
    JointRecord* j = m.joints.find(id);
    if (!j) return log_stale("destroy_joint");
    // Must happen before the record is released, as the world and both bodies still refer to the
    // constraint.
    m.world.removeConstraint(j->constraint.get());  // also lifts the no-collision between the two
    std::erase(m.bodies.items[j->body_a].joints, id.index);
    if (j->body_b != no_slot) std::erase(m.bodies.items[j->body_b].joints, id.index);
    // A sleeping body that was held up by the joint would otherwise hang in the air. A kinematic
    // one keeps its never-sleep state through this call.
    m.bodies.items[j->body_a].rb->activate(true);
    if (j->body_b != no_slot) m.bodies.items[j->body_b].rb->activate(true);
    m.joints.release(id.index);
}

bool PhysicsWorld::valid(JointId id) const {
    return impl_->joints.find(id) != nullptr;
}

}  // namespace engine
