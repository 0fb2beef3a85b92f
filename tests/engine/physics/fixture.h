// Shared helpers for the physics tests: a world with a ground box and small builders.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace physics_test {

using namespace engine;

// Gives a test its own physics world and short builders that fill in a definition and hand it to
// that world. Bodies and shapes are made separately: make_body returns a body with no collider,
// and the attach helpers take its handle to add one. The static helpers leave the body unset.
// Tests then advance time with steps or world.step and read poses and contacts back through the
// handles.
inline constexpr float game_gravity = 10.44f;

struct PhysicsFixture : testing::Test {
    PhysicsWorld world;

    // Console logging is off while a test runs, and the destructor turns it on again, whatever it
    // was set to before.
    PhysicsFixture() { set_log_console(false); }
    ~PhysicsFixture() override { set_log_console(true); }

    /// A static 40 x 1 x 40 box whose top is at y = top.
    ColliderId make_ground(float top = 0.0f, std::uint64_t user = 1) {
        ColliderDef c;
        c.half_extents = {20.0f, 0.5f, 20.0f};
        c.position = {0.0f, top - 0.5f, 0.0f};
        c.user = user;
        return world.create_collider(c);
    }

    // Not marked kinematic, so forces and contacts move it. The default keys differ between
    // helpers (ground 1, body 100, attached collider 200, static sphere 300), so a mixed-up key
    // shows.
    BodyId make_body(glm::vec3 position, float mass = 1.0f, std::uint64_t user = 100) {
        BodyDef b;
        b.position = position;
        b.mass = mass;
        b.user = user;
        return world.create_body(b);
    }

    ColliderId attach_box(BodyId body, glm::vec3 half = glm::vec3(0.5f), std::uint64_t user = 200) {
        ColliderDef c;
        c.half_extents = half;
        c.body = body;
        c.user = user;
        return world.create_collider(c);
    }

    // The offset is measured from the body's origin, which lets one body carry several spheres.
    ColliderId attach_sphere(BodyId body, float radius, glm::vec3 offset = glm::vec3(0.0f),
                             std::uint64_t user = 200) {
        ColliderDef c;
        c.shape = ShapeType::sphere;
        c.radius = radius;
        c.body = body;
        c.offset = offset;
        c.user = user;
        return world.create_collider(c);
    }

    ColliderId static_sphere(glm::vec3 position, float radius, std::uint64_t user = 300,
                             bool trigger = false) {
        ColliderDef c;
        c.shape = ShapeType::sphere;
        c.radius = radius;
        c.position = position;
        c.user = user;
        c.trigger = trigger;
        return world.create_collider(c);
    }

    // Contacts begun before the last of these steps cannot be read afterwards.
    void steps(int n) {
        for (int i = 0; i < n; ++i) world.step();
    }

    /// Number of began-contacts in the last step between the two colliders (either order).
    int began_between(ColliderId a, ColliderId b) const {
        // A count and not a flag, so a pair reported twice in one step gives 2 and fails a test
        // that expects 1.
        int n = 0;
        for (const PhysicsContact& e : world.contacts_began())
            if ((e.a.collider == a && e.b.collider == b) || (e.a.collider == b && e.b.collider == a)) ++n;
        return n;
    }
};

}  // namespace physics_test
