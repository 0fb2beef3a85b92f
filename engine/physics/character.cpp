// The character controller: a capsule moved by sweeps, not by the solver.
//
// A move runs in three passes, each a sweep-and-slide of the capsule: up (the move's rise,
// plus the step offset when walking on the ground), sideways (the horizontal part), and down
// (the move's fall plus whatever the up pass climbed). Climbing a step is thus "rise, walk
// over, settle"; a wall taller than the step offset stops the sideways pass. Sideways, a
// slope steeper than the slope limit counts as a wall (the slide keeps to the horizontal),
// a gentler one is walked up. Each sweep stops a skin width short; hits whose surface faces
// away from the motion are ignored, so a capsule resting against something is never stuck.
// A move starts by pushing the capsule out of anything solid that moved into it. The down pass
// that ends on an edge (a step's lip) no higher than the step offset counts as landed when the
// surface just beyond it is walkable, so a character walking slowly still climbs a step.
//
// The capsule is also a collider in the world (kinematic class): dynamic bodies and rays meet
// it, and it enters triggers like any kinematic collider.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/physics/world_impl.h"

namespace engine {

namespace {

using Impl = PhysicsWorld::Impl;

enum class Pass { up, side, down };

/// Solid colliders the character may not pass through.
bool blocks(const Impl& m, const CharacterRecord& ch, std::uint32_t slot) {
    if (slot == no_slot || slot == ch.collider) return false;
    const ColliderRecord& c = m.colliders.items[slot];
    if (c.body != no_slot && c.body == ch.own_body) return false;
    // Nor does a body told not to collide with the owner's (what he shoots).
    if (c.body != no_slot && ch.own_body != no_slot && m.bodies_ignored(c.body, ch.own_body)) return false;
    return c.solid() && m.layers_collide(c.layer, m.colliders.items[ch.collider].layer);
}

bool object_may_block(const Impl& m, const CharacterRecord& ch, const btCollisionObject* o) {
    switch (o->getUserIndex()) {
        case kind_body: {
            // The owner's own body never blocks: dropped here, before the capsule is swept
            // through it (it starts inside, the costliest case of a sweep).
            const auto slot = static_cast<std::uint32_t>(o->getUserIndex2());
            if (ch.own_body != no_slot && m.bodies_ignored(slot, ch.own_body)) return false;
            return slot != ch.own_body && !m.bodies.items[slot].solids.empty();
        }
        case kind_collider:
            return blocks(m, ch, static_cast<std::uint32_t>(o->getUserIndex2()));
        default:
            return false;
    }
}

struct BlockCallback : btCollisionWorld::ConvexResultCallback {
    const Impl& m;
    const CharacterRecord& ch;
    btVector3 dir;
    std::uint32_t collider = no_slot;
    btVector3 point{0, 0, 0};
    btVector3 normal{0, 1, 0};

    BlockCallback(const Impl& impl, const CharacterRecord& c, const btVector3& d) : m(impl), ch(c), dir(d) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return object_may_block(m, ch, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        const std::uint32_t c = m.collider_at(r.m_hitCollisionObject, child);
        if (!blocks(m, ch, c)) return m_closestHitFraction;
        btVector3 n = normal_in_world
                          ? r.m_hitNormalLocal
                          : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        if (n.fuzzyZero()) return m_closestHitFraction;
        n.normalize();
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;  // surface faces away: leaving it
        if (r.m_hitFraction >= m_closestHitFraction && collider != no_slot) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        collider = c;
        point = r.m_hitPointLocal;
        normal = n;
        return m_closestHitFraction;
    }
};

/// Nearest solid surface the character may stand on along a short ray.
struct GroundRayCallback : btCollisionWorld::ClosestRayResultCallback {
    const Impl& m;
    const CharacterRecord& ch;
    GroundRayCallback(const Impl& impl, const CharacterRecord& c, const btVector3& from, const btVector3& to)
        : ClosestRayResultCallback(from, to), m(impl), ch(c) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return object_may_block(m, ch, static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (!blocks(m, ch, m.collider_at(r.m_collisionObject, child))) return m_closestHitFraction;
        return ClosestRayResultCallback::addSingleResult(r, normal_in_world);
    }
};

/// Deepest penetration of the capsule into a solid collider.
struct PenetrationCallback : btCollisionWorld::ContactResultCallback {
    const Impl& m;
    const CharacterRecord& ch;
    const btCollisionObject* self;
    float depth = 0.0f;
    btVector3 push{0, 0, 0};

    PenetrationCallback(const Impl& impl, const CharacterRecord& c, const btCollisionObject* s)
        : m(impl), ch(c), self(s) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return o != self && object_may_block(m, ch, o);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        const bool self_first = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = self_first ? w1 : w0;
        const int index = other->m_index >= 0 ? other->m_index : (self_first ? index1 : index0);
        if (!blocks(m, ch, m.collider_at(other->getCollisionObject(), index))) return 0;
        const float d = -cp.getDistance();
        if (d > depth) {
            depth = d;
            push = self_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
        }
        return 0;
    }
};

bool character_def_ok(const CharacterDef& def) {
    auto bad = [](std::string_view what) {
        log_error(std::string("PhysicsWorld::create_character: ") + std::string(what) +
                  "; character not created");
        return false;
    };
    if (!finite(def.position) || !finite(def.center)) return bad("position and center must be finite");
    if (!std::isfinite(def.radius) || def.radius <= 0.0f) return bad("radius must be above 0");
    if (!std::isfinite(def.height) || !std::isfinite(def.step_offset) || !std::isfinite(def.slope_limit) ||
        !std::isfinite(def.skin_width))
        return bad("height, step offset, slope limit and skin width must be finite");
    if (def.layer > 31) return bad("layer must be 0..31");
    return true;
}

}  // namespace

CharacterId PhysicsWorld::create_character(const CharacterDef& def) {
    Impl& m = *impl_;
    if (!character_def_ok(def)) return CharacterId{};
    const float radius = def.radius;
    const float height = std::max(def.height, 2.0f * radius);

    const std::uint32_t slot = m.characters.allocate();
    const std::uint32_t collider = m.colliders.allocate();
    CharacterRecord& ch = m.characters.items[slot];
    ch.collider = collider;
    ch.position = to_bt(def.position);
    ch.center = to_bt(def.center);
    ch.radius = radius;
    ch.height = height;
    ch.step_offset = std::max(0.0f, def.step_offset);
    ch.slope_cos = std::cos(glm::radians(std::clamp(def.slope_limit, 0.0f, 90.0f)));
    ch.skin = std::clamp(def.skin_width, 0.0f, 0.5f * radius);
    ch.sweep_shape = std::make_unique<btCapsuleShape>(radius, height - 2.0f * radius);

    ColliderRecord& c = m.colliders.items[collider];
    c.serial = m.next_serial++;
    c.shape = ShapeType::capsule;
    c.bt_shape = std::make_unique<btCapsuleShape>(radius, height - 2.0f * radius);
    c.character = slot;
    c.layer = def.layer;
    c.user = def.user;
    c.local.setOrigin(ch.center);
    c.owner.setOrigin(ch.position);
    m.make_object(collider);
    return CharacterId{slot, ch.generation};
}

void PhysicsWorld::destroy_character(CharacterId id) {
    Impl& m = *impl_;
    CharacterRecord* ch = m.characters.find(id);
    if (!ch) return log_stale("destroy_character");
    m.drop_object(m.colliders.items[ch->collider]);
    m.colliders.release(ch->collider);
    m.characters.release(id.index);
}

bool PhysicsWorld::valid(CharacterId id) const {
    return impl_->characters.find(id) != nullptr;
}

CollisionFlags PhysicsWorld::move_character(CharacterId id, glm::vec3 displacement) {
    Impl& m = *impl_;
    CollisionFlags flags;
    CharacterRecord* found = m.characters.find(id);
    if (!found) {
        log_stale("move_character");
        return flags;
    }
    if (!finite(displacement)) {
        log_warning("PhysicsWorld::move_character: displacement must be finite; not moved");
        return flags;
    }
    CharacterRecord& ch = *found;
    ColliderRecord& body = m.colliders.items[ch.collider];
    btCollisionObject* self = body.object.get();
    ch.hits.clear();
    btVector3 pos = ch.position + ch.center;
    const btQuaternion upright = btQuaternion::getIdentity();

    // Out of anything that moved into us since the last move.
    for (int i = 0; i < 4; ++i) {
        self->setWorldTransform(btTransform(upright, pos));
        PenetrationCallback cb(m, ch, self);
        m.world.contactTest(self, cb);
        if (cb.depth < 1e-3f || cb.push.fuzzyZero()) break;
        pos += cb.push.normalized() * (cb.depth + 1e-3f);
    }

    auto record = [&](std::uint32_t collider, const btVector3& point, const btVector3& normal,
                      const btVector3& dir, float length) {
        for (const CharacterHit& h : ch.hits)
            if (h.hit.collider.index == collider) return;
        CharacterHit h;
        h.hit = m.info(collider);
        h.point = to_glm(point);
        h.normal = to_glm(normal);
        h.move_direction = to_glm(dir);
        h.move_length = length;
        ch.hits.push_back(h);
    };

    bool landed = false;  // the last down pass ended on walkable ground
    // An edge is stood on only within a step of where the move started.
    const float edge_limit = pos.y() - 0.5f * ch.height + ch.step_offset + ch.skin;
    // `probe` looks that much further on the first sweep without going there: ground within
    // it still counts as below, so walking on flat ground stays grounded.
    auto slide = [&](btVector3 motion, Pass pass, float probe) {
        if (pass == Pass::down) landed = false;
        const float total = motion.length();
        if (total < 1e-6f && probe <= 0.0f) return;
        const btVector3 pass_dir = total < 1e-6f ? btVector3(0.0f, -1.0f, 0.0f) : motion / total;
        btVector3 remaining = total < 1e-6f ? btVector3(0.0f, 0.0f, 0.0f) : motion;
        for (int iteration = 0; iteration < 4; ++iteration) {
            const float len = remaining.length();
            const float reach = len + (iteration == 0 ? probe : 0.0f);
            if (reach < 1e-5f) break;
            const btVector3 dir = len < 1e-6f ? pass_dir : remaining / len;
            BlockCallback cb(m, ch, dir);
            m.world.convexSweepTest(ch.sweep_shape.get(), btTransform(upright, pos),
                                    btTransform(upright, pos + dir * reach), cb);
            if (cb.collider == no_slot) {
                pos += remaining;
                break;
            }
            const btVector3 n = cb.normal;
            const float approach = std::max(-dir.dot(n), 0.1f);
            const float hit_distance = cb.m_closestHitFraction * reach;
            const float travel = std::clamp(hit_distance - ch.skin / approach, 0.0f, len);
            pos += dir * travel;
            record(cb.collider, cb.point, n, pass_dir, total);
            bool walkable = n.y() >= ch.slope_cos;
            if (pass == Pass::down && !walkable && n.y() > 0.05f && cb.point.y() <= edge_limit) {
                // Resting on an edge (a step's lip): the normal there leans, but what counts is
                // the surface just beyond the contact point, as a foot would find it.
                btVector3 out = cb.point - pos;
                out.setY(0.0f);
                if (!out.fuzzyZero()) {
                    out.normalize();
                    const btVector3 from = cb.point + out * 0.02f + btVector3(0.0f, 0.05f, 0.0f);
                    const btVector3 to = from - btVector3(0.0f, 0.1f, 0.0f);
                    GroundRayCallback ray(m, ch, from, to);
                    m.world.rayTest(from, to, ray);
                    walkable = ray.hasHit() && ray.m_hitNormalWorld.normalized().y() >= ch.slope_cos;
                }
            }
            switch (pass) {
                case Pass::up:
                    flags.above = true;
                    break;
                case Pass::side:
                    (walkable ? flags.below : flags.sides) = true;
                    break;
                case Pass::down:
                    (n.y() > 0.05f ? flags.below : flags.sides) = true;
                    break;
            }
            if (pass == Pass::down && walkable) {
                landed = true;
                break;
            }
            if (pass == Pass::up || hit_distance >= len) break;
            btVector3 plane = n;
            if (pass == Pass::side && !walkable) {
                // A wall: slide along it, never up it.
                plane.setY(0.0f);
                if (plane.fuzzyZero()) break;
                plane.normalize();
            }
            const btVector3 rest = dir * (len - travel);
            remaining = rest - plane * rest.dot(plane);
        }
    };

    // Passes; a step up that lands on nothing walkable is taken back and the move redone flat
    // (a steep slope is not climbed a step offset at a time).
    const btVector3 start = pos;
    const float rise = std::max(displacement.y, 0.0f);
    const btVector3 horizontal(displacement.x, 0.0f, displacement.z);
    auto run = [&](float step) {
        float climbed = 0.0f;
        if (rise + step > 0.0f) {
            const float before = pos.y();
            slide(btVector3(0.0f, rise + step, 0.0f), Pass::up, 0.0f);
            climbed = std::max(0.0f, pos.y() - before - rise);
        }
        slide(horizontal, Pass::side, 0.0f);
        const float fall = std::max(-displacement.y, 0.0f) + climbed;
        slide(btVector3(0.0f, -fall, 0.0f), Pass::down, 2.0f * ch.skin + 0.01f);
        return climbed;
    };
    const float step = ch.grounded && horizontal.length2() > 1e-12f ? ch.step_offset : 0.0f;
    if (run(step) > 0.0f && !landed) {
        pos = start;
        flags = CollisionFlags{};
        ch.hits.clear();
        run(0.0f);
    }

    ch.grounded = flags.below;
    ch.position = pos - ch.center;
    body.owner.setOrigin(ch.position);
    self->setWorldTransform(m.collider_world(body));
    m.world.updateSingleAabb(self);
    return flags;
}

bool PhysicsWorld::character_grounded(CharacterId id) const {
    const CharacterRecord* ch = impl_->characters.find(id);
    if (!ch) {
        log_stale("character_grounded");
        return false;
    }
    return ch->grounded;
}

std::span<const CharacterHit> PhysicsWorld::character_hits(CharacterId id) const {
    const CharacterRecord* ch = impl_->characters.find(id);
    if (!ch) {
        log_stale("character_hits");
        return {};
    }
    return ch->hits;
}

glm::vec3 PhysicsWorld::character_position(CharacterId id) const {
    const CharacterRecord* ch = impl_->characters.find(id);
    if (!ch) {
        log_stale("character_position");
        return glm::vec3(0.0f);
    }
    return to_glm(ch->position);
}

void PhysicsWorld::set_character_position(CharacterId id, glm::vec3 position) {
    Impl& m = *impl_;
    CharacterRecord* ch = m.characters.find(id);
    if (!ch) return log_stale("set_character_position");
    if (!finite(position))
        return log_warning("PhysicsWorld::set_character_position: position must be finite; ignored");
    ch->position = to_bt(position);
    ch->grounded = false;
    ColliderRecord& c = m.colliders.items[ch->collider];
    c.owner.setOrigin(ch->position);
    c.object->setWorldTransform(m.collider_world(c));
    m.world.updateSingleAabb(c.object.get());
}

void PhysicsWorld::set_character_own_body(CharacterId id, BodyId body) {
    Impl& m = *impl_;
    CharacterRecord* ch = m.characters.find(id);
    if (!ch) return log_stale("set_character_own_body");
    ch->own_body = m.bodies.find(body) ? body.index : no_slot;
}

ColliderId PhysicsWorld::character_collider(CharacterId id) const {
    const CharacterRecord* ch = impl_->characters.find(id);
    if (!ch) {
        log_stale("character_collider");
        return ColliderId{};
    }
    return ColliderId{ch->collider, impl_->colliders.items[ch->collider].generation};
}

}  // namespace engine
