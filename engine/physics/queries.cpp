// Ray casts, sphere overlaps and casts, and the per-step sweeps of swept bodies.
//
// A body's solid colliders share one Bullet object, so every query callback maps the child
// index Bullet reports back to the collider and filters layers per collider there. Sphere
// overlaps are a contactTest with a temporary sphere, keeping points at distance <= 0, and
// come out in collider creation order so callers that stop at the first match behave the same
// from run to run. A sphere cast skips colliders the sphere overlaps at its start (Bullet
// reports some of those at fraction 0 and misses others, depending on the shape).
#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

namespace {

// An infinite distance passes query_args_ok, and this cap turns it into 10000, so the end point of
// the ray or sweep stays finite.
constexpr float max_query_distance = 10000.0f;

using Impl = PhysicsWorld::Impl;

/// Does a query with this filter look at the object (and, later, the collider) at all?
struct Gate {
    // Both members are references, so a Gate, and a callback that holds one, must not outlive the
    // world and the filter of the call.
    const Impl& m;
    const QueryFilter& filter;

    // Index and generation must both match. If the slot has been given to another body since the
    // filter was filled, the generations differ and the new body is not hidden by the old id. The
    // size test comes before the lookup, so an index past the array is simply not skipped.
    bool skipped(std::uint32_t body) const {
        return filter.skip_body && body == filter.skip_body.index && body < m.bodies.items.size() &&
               m.bodies.items[body].generation == filter.skip_body.generation;
    }
    // The early test, run per Bullet object from needsCollision. A body object stands for several
    // solids, so it passes if it has a solid and is not skipped, and layers and triggers wait for
    // collider_ok in addSingleResult. An object of a single collider can be judged completely
    // here.
    bool object_ok(const btCollisionObject* o) const {
        switch (o->getUserIndex()) {
            case kind_body: {
                const auto slot = static_cast<std::uint32_t>(o->getUserIndex2());
                return !m.bodies.items[slot].solids.empty() && !skipped(slot);
            }
            case kind_collider:
                return collider_ok(static_cast<std::uint32_t>(o->getUserIndex2()));
            default:
                return false;
        }
    }
    bool collider_ok(std::uint32_t slot) const {
        const ColliderRecord& c = m.colliders.items[slot];
        if (c.trigger && !filter.include_triggers) return false;
        if (c.body != no_slot && skipped(c.body)) return false;
        if (c.character != no_slot && filter.skip_character && c.character == filter.skip_character.index &&
            c.character < m.characters.items.size() &&
            m.characters.items[c.character].generation == filter.skip_character.generation)
            return false;
        // The layer is a bit number: with mask 8 (binary 1000), layer 3 gives (8 >> 3) & 1 = 1 and
        // is seen, while layer 2 gives 2 & 1 = 0 and is not.
        return (filter.layer_mask >> c.layer) & 1u;
    }
};

// Without shape info there is no child to name, and -1 tells collider_at so.
int child_index(const btCollisionWorld::LocalShapeInfo* info) {
    return info ? info->m_triangleIndex : -1;
}

struct RayCallback : btCollisionWorld::RayResultCallback {
    Gate gate;
    std::uint32_t collider = no_slot;
    btVector3 normal{0, 1, 0};

    explicit RayCallback(Gate g) : gate(g) {}

    // Replaces Bullet's own group and mask test, so what a query sees is decided by the Gate and
    // not by the broadphase groups.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return gate.object_ok(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    // Bullet goes on with the fraction returned here as the new end of the ray. A refused hit
    // returns the old value, so colliders behind it can still be found.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const std::uint32_t c = gate.m.collider_at(r.m_collisionObject, child_index(r.m_localShapeInfo));
        // The closest fraction starts at 1, so a hit exactly at the end of the ray counts. Equal
        // fractions pass as well, and the later report then replaces the earlier one.
        if (c == no_slot || !gate.collider_ok(c) || r.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        collider = c;
        // Bullet gives some normals in the object's space. A normal is a direction, so it takes
        // the object's rotation but not its position.
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

/// Colliders touching a query object, by slot.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    Gate gate;
    // The query's own object: it is left out of the test, and it tells which side of a contact is
    // the other collider.
    const btCollisionObject* self;
    // Gets one slot per contact point, so a collider can appear several times. Callers that need
    // each collider once remove the repeats themselves.
    std::vector<std::uint32_t>* out;
    // Optional extra test for sweeps: the object class the query stands for.
    const ObjectClass* as = nullptr;
    // Set points and normals together or leave both null, since the code tests points alone. When
    // set, they run parallel to the slots in out: entry i of the three belongs to one contact.
    std::vector<btVector3>* points = nullptr;
    std::vector<btVector3>* normals = nullptr;

    OverlapCallback(Gate g, const btCollisionObject* query, std::vector<std::uint32_t>* slots)
        : gate(g), self(query), out(slots) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self || !gate.object_ok(o)) return false;
        return !as || gate.m.pair_allowed(*as, gate.m.classify(o));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points of shapes that are close but still apart, with a positive
        // distance. Those are not overlaps.
        if (cp.getDistance() > 0.0f) return 0;
        // Bullet may pass the query object on either side, so the order is looked up for each
        // contact.
        const bool self_first = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = self_first ? w1 : w0;
        // The child index comes from the wrapper if it has one. Otherwise the index reported for
        // the same side is used: index1 goes with w1, index0 with w0.
        const int index = other->m_index >= 0 ? other->m_index : (self_first ? index1 : index0);
        const std::uint32_t c = gate.m.collider_at(other->getCollisionObject(), index);
        if (c == no_slot || !gate.collider_ok(c)) return 0;
        // The object test above cannot settle this, because solids sharing one object may be on
        // different layers.
        if (as && !gate.m.layers_collide(as->layer, gate.m.colliders.items[c].layer)) return 0;
        out->push_back(c);
        if (points) {
            // Normal on the other collider, pointing at the query shape.
            points->push_back(self_first ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
            // Bullet's normal points from B towards A. If the query is A it already points at the
            // query; if the query is B it has to be turned round.
            normals->push_back(self_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
        }
        return 0;
    }
};

struct SweepHit {
    std::uint32_t collider = no_slot;
    // Share of the path covered at the hit, 0 to 1. sweep_bodies also stores 2 for overlaps found
    // at the end of the path.
    float fraction = 0.0f;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};
};

/// The colliders a sphere overlaps where a cast starts, found only for the objects the cast
/// meets (most casts meet nothing, and a test against every object near the start, the terrain
/// always among them, cost as much as the cast).
struct StartOverlap {
    const Impl& m;
    const QueryFilter& filter;
    btSphereShape sphere;
    btCollisionObject query;
    // Objects already tested and the colliders found inside them. Both hold for this one centre
    // and radius, so a new cast needs a new StartOverlap.
    std::vector<const btCollisionObject*> tested;
    std::vector<std::uint32_t> inside;

    // The query object keeps a pointer to the sphere member, so a StartOverlap must stay where it
    // was built: a copy would still point at the sphere of the first.
    StartOverlap(const Impl& impl, const QueryFilter& f, glm::vec3 center, float radius)
        : m(impl), filter(f), sphere(radius) {
        query.setCollisionShape(&sphere);
        query.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(center)));
    }

    // Tests an object the first time the cast reports it and answers from the stored list after
    // that. A body with five solids may be reported five times but costs one contact test, which
    // collects its overlapped solids together.
    bool contains(const btCollisionObject* object, std::uint32_t collider) {
        if (std::find(tested.begin(), tested.end(), object) == tested.end()) {
            tested.push_back(object);
            OverlapCallback cb(Gate{m, filter}, &query, &inside);
            const_cast<DynamicsWorld&>(m.world).contactPairTest(&query,
                                                                const_cast<btCollisionObject*>(object), cb);
        }
        return std::find(inside.begin(), inside.end(), collider) != inside.end();
    }
};

/// Every collider met along a convex sweep (or only the closest).
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    Gate gate;
    // When set, hits are collected without lowering m_closestHitFraction, so Bullet does not cut
    // the sweep short. When clear, hits holds at most one entry, the closest.
    bool all = false;
    const ObjectClass* as = nullptr;  // sweeps of bodies: their pair rules
    StartOverlap* skip = nullptr;     // colliders to pass through
    std::vector<SweepHit> hits;

    explicit SweepCallback(Gate g) : gate(g) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!gate.object_ok(o)) return false;
        return !as || gate.m.pair_allowed(*as, gate.m.classify(o));
    }
    // A refused collider returns the unchanged fraction, which makes the sweep pass through it. If
    // a box is hit at 0 but was overlapped at the start, a wall at 0.4 is still found behind it.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const std::uint32_t c = gate.m.collider_at(r.m_hitCollisionObject, child_index(r.m_localShapeInfo));
        if (c == no_slot || !gate.collider_ok(c)) return m_closestHitFraction;
        if (as && !gate.m.layers_collide(as->layer, gate.m.colliders.items[c].layer))
            return m_closestHitFraction;
        // Kept last among the tests because it may run a contact test, which is pointless for a
        // collider the filter or the layers refuse.
        if (skip && skip->contains(r.m_hitCollisionObject, c)) return m_closestHitFraction;
        SweepHit h;
        h.collider = c;
        h.fraction = r.m_hitFraction;
        h.point = r.m_hitPointLocal;  // world space, despite the name
        h.normal = normal_in_world
                       ? r.m_hitNormalLocal
                       : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (all) {
            hits.push_back(h);
        } else if (hits.empty() || h.fraction < hits.front().fraction) {
            // Keeps a single hit and shortens the sweep to it. Reports at 0.7, 0.3 and 0.5 leave
            // the one at 0.3.
            hits.assign(1, h);
            m_closestHitFraction = h.fraction;
        }
        return m_closestHitFraction;
    }
};

// NaN and infinite vectors are refused with a warning, as is a NaN distance. An infinite distance
// is accepted, and callers cap it.
bool query_args_ok(std::string_view function, glm::vec3 origin, glm::vec3 direction, float distance) {
    if (!finite(origin) || !finite(direction) || std::isnan(distance)) {
        log_warning(std::string("PhysicsWorld::") + std::string(function) +
                    ": arguments must be finite; no hit");
        return false;
    }
    // A zero or negative distance means no hit, without a warning. The direction must be longer
    // than 1e-6 (its square is compared with 1e-12), or normalizing it would divide by almost
    // zero.
    return distance > 0.0f && glm::dot(direction, direction) > 1e-12f;
}

// Repeats of a slot share one serial, so sorting puts them side by side, as std::unique needs.
// Slots 7, 2, 7 with serials 3 for slot 7 and 9 for slot 2 come out as 7, 2.
void sort_by_creation(const Impl& m, std::vector<std::uint32_t>& slots) {
    std::sort(slots.begin(), slots.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m.colliders.items[a].serial < m.colliders.items[b].serial;
    });
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
}

std::vector<std::uint32_t> overlap_slots(const Impl& m, glm::vec3 center, float radius,
                                         const QueryFilter& filter) {
    std::vector<std::uint32_t> slots;
    // The sphere and its object are shared with sweep_bodies, so each use sets the radius and the
    // position first, and two such queries must not run at the same time.
    m.query_sphere.setUnscaledRadius(radius);
    m.query_object.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(center)));
    OverlapCallback cb(Gate{m, filter}, &m.query_object, &slots);
    const_cast<DynamicsWorld&>(m.world).contactTest(&m.query_object, cb);
    sort_by_creation(m, slots);
    return slots;
}

}  // namespace

std::optional<RayHit> PhysicsWorld::ray_cast(glm::vec3 origin, glm::vec3 direction, float max_distance,
                                             const QueryFilter& filter) const {
    if (!query_args_ok("ray_cast", origin, direction, max_distance)) return std::nullopt;
    const float distance = std::min(max_distance, max_query_distance);
    // With a unit direction, the fraction times the distance is a length in world units: a hit at
    // 0.25 of a 50 unit ray is 12.5 away.
    const glm::vec3 dir = glm::normalize(direction);
    const btVector3 from = to_bt(origin);
    const btVector3 to = to_bt(origin + dir * distance);
    RayCallback cb(Gate{*impl_, filter});
    impl_->world.rayTest(from, to, cb);
    if (cb.collider == no_slot) return std::nullopt;
    RayHit hit;
    hit.hit = impl_->info(cb.collider);
    hit.distance = cb.m_closestHitFraction * distance;
    hit.point = origin + dir * hit.distance;
    // Normalizing a zero normal would give NaN, so up is returned instead.
    hit.normal = to_glm(cb.normal.fuzzyZero() ? btVector3(0, 1, 0) : cb.normal.normalized());
    return hit;
}

std::vector<ColliderInfo> PhysicsWorld::sphere_overlap(glm::vec3 center, float radius,
                                                       const QueryFilter& filter) const {
    std::vector<ColliderInfo> out;
    if (!finite(center) || !std::isfinite(radius)) {
        log_warning("PhysicsWorld::sphere_overlap: arguments must be finite; nothing found");
        return out;
    }
    if (radius <= 0.0f) return out;
    for (std::uint32_t s : overlap_slots(*impl_, center, radius, filter)) out.push_back(impl_->info(s));
    return out;
}

std::optional<RayHit> PhysicsWorld::sphere_cast(glm::vec3 origin, float radius, glm::vec3 direction,
                                                float max_distance, const QueryFilter& filter) const {
    if (!query_args_ok("sphere_cast", origin, direction, max_distance) || !std::isfinite(radius) ||
        radius <= 0.0f)
        return std::nullopt;
    const Impl& m = *impl_;
    const float distance = std::min(max_distance, max_query_distance);
    const glm::vec3 dir = glm::normalize(direction);
    // Must live until the sweep is done, because the callback keeps a pointer to it. Building it
    // tests nothing yet; that happens when the sweep reports a hit.
    StartOverlap start(m, filter, origin, radius);
    btSphereShape sphere(radius);
    SweepCallback cb(Gate{m, filter});
    cb.skip = &start;
    const btTransform from(btQuaternion::getIdentity(), to_bt(origin));
    const btTransform to(btQuaternion::getIdentity(), to_bt(origin + dir * distance));
    m.world.convexSweepTest(&sphere, from, to, cb);
    if (cb.hits.empty()) return std::nullopt;
    const SweepHit& h = cb.hits.front();
    RayHit hit;
    hit.hit = m.info(h.collider);
    // This is how far the centre of the sphere travels, not how far away the contact is. A sphere
    // of radius 1 cast straight at a wall 5 away stops at about 4, with the point at about 5.
    hit.distance = h.fraction * distance;
    hit.point = to_glm(h.point);
    hit.normal = to_glm(h.normal.fuzzyZero() ? btVector3(0, 1, 0) : h.normal.normalized());
    return hit;
}

// Appends a touching candidate for each collider a swept body met between sweep_from and its
// present place, or overlaps there. Out is not cleared. The sweep and the end overlap feed one
// list of hits, which is then reduced to one entry per collider.
void PhysicsWorld::Impl::sweep_bodies(std::vector<Candidate>& out) {
    // Static because Gate keeps a reference to its filter.
    static const QueryFilter everything{};
    std::vector<std::uint32_t> ends;
    std::vector<btVector3> end_points;
    std::vector<btVector3> end_normals;
    for (std::uint32_t slot = 0; slot < bodies.items.size(); ++slot) {
        const BodyRecord& b = bodies.items[slot];
        // A sweep radius of 0 turns the sweep off for that body.
        if (!b.alive || b.sweep_radius <= 0.0f) continue;

        // Contacts of the sweep are the body's first collider's (or the body's own).
        std::uint32_t own = no_slot;
        // The lowest serial wins, so the choice does not depend on the order in which the lists
        // hold the colliders.
        for (std::uint32_t c : b.solids)
            if (own == no_slot || colliders.items[c].serial < colliders.items[own].serial) own = c;
        for (std::uint32_t c : b.followers)
            if (own == no_slot || colliders.items[c].serial < colliders.items[own].serial) own = c;
        ObjectClass as;
        as.body = slot;
        as.motion = body_motion(slot);
        ColliderInfo a;
        std::uint64_t a_serial;
        if (own != no_slot) {
            as.collider = own;
            as.layer = colliders.items[own].layer;
            as.trigger = colliders.items[own].trigger;
            a = info(own);
            a_serial = colliders.items[own].serial;
        } else {
            a.body = BodyId{slot, b.generation};
            a.user = b.user;
            a.body_user = b.user;
            // The top bit keeps body serials apart from collider serials in the pair key, as long
            // as serials stay below 2^63. Body 5 becomes 2^63 + 5, while collider 5 stays 5.
            a_serial = b.serial | (std::uint64_t{1} << 63);
        }

        const Gate gate{*this, everything};
        const btVector3 from = b.sweep_from;
        // sweep_point is in the body's own space and is carried through its present transform.
        // sweep_from is already in world space and is only read here, so it must have been stored
        // beforehand.
        const btVector3 to = b.rb->getWorldTransform() * b.sweep_point;
        SweepCallback cb(gate);
        cb.all = true;
        cb.as = &as;
        // A body that moved less than 1e-6 has no path to sweep. The overlap test further down
        // still finds what it touches.
        if ((to - from).length2() > 1e-12f) {
            btSphereShape sphere(b.sweep_radius);
            world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                  btTransform(btQuaternion::getIdentity(), to), cb);
        }
        // Nearest first, so that the loop at the end, which keeps the first hit of a collider,
        // keeps its earliest contact. Hits at the same fraction stay in the order reported.
        std::stable_sort(cb.hits.begin(), cb.hits.end(),
                         [](const SweepHit& x, const SweepHit& y) { return x.fraction < y.fraction; });

        // What the sphere overlaps where it ends also touches (a sweep that starts inside a
        // collider may not report it).
        ends.clear();
        end_points.clear();
        end_normals.clear();
        query_sphere.setUnscaledRadius(b.sweep_radius);
        query_object.setWorldTransform(btTransform(btQuaternion::getIdentity(), to));
        OverlapCallback ocb(gate, &query_object, &ends);
        ocb.as = &as;
        ocb.points = &end_points;
        ocb.normals = &end_normals;
        world.contactTest(&query_object, ocb);
        // These are added after the sort, and 2 lies beyond any real fraction. If the sweep
        // already met the collider, its contact comes first and is the one kept.
        for (std::size_t i = 0; i < ends.size(); ++i)
            cb.hits.push_back(SweepHit{ends[i], 2.0f, end_points[i], end_normals[i]});

        for (std::size_t i = 0; i < cb.hits.size(); ++i) {
            const SweepHit& h = cb.hits[i];
            // The filter skips nobody, so the sphere can meet colliders of the very body it stands
            // for.
            if (colliders.items[h.collider].body == slot) continue;
            bool seen = false;
            // Hits on collider 4 at 0.2, 0.6 and 2 give one candidate, with the point and normal
            // of the hit at 0.2.
            for (std::size_t k = 0; k < i && !seen; ++k) seen = cb.hits[k].collider == h.collider;
            if (seen) continue;
            const std::uint64_t s = colliders.items[h.collider].serial;
            Candidate c;
            // Smaller serial first, so a pair has the same key whichever side found it. The a and
            // b below are not swapped to match: a stays the swept body.
            c.key = PairKey{std::min(a_serial, s), std::max(a_serial, s)};
            c.a = a;
            c.b = info(h.collider);
            c.point = h.point;
            c.normal = h.normal.fuzzyZero() ? btVector3(0, 1, 0) : h.normal.normalized();
            c.touching = true;
            out.push_back(c);
        }
    }
}

}  // namespace engine
