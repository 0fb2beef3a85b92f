// Shared helpers for the scene-component physics tests: a world with a PhysicsSystem, scene
// text loading, a contact-recording behaviour and frames of exactly one fixed step.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"

namespace physics_scene_test {

using namespace engine;

/// Keeps every contact its object's colliders report.
class ContactLog : public Behaviour {
public:
    std::vector<ContactEvent> events;
    void on_contact_enter(const ContactEvent& e) override { events.push_back(e); }
    int count_with(const Object& other) const {
        int n = 0;
        for (const ContactEvent& e : events)
            if (e.other == &other) ++n;
        return n;
    }
};

inline void register_test_types() {
    register_physics_types();
    TypeBuilder<ContactLog>("ContactLog");
}

struct SceneFixture : testing::Test {
    World world;
    PhysicsSystem& system = world.add_system<PhysicsSystem>();
    ContentLibrary library{std::filesystem::path(testing::TempDir()) / "deadeye_no_content"};

    SceneFixture() {
        set_log_console(false);
        register_test_types();
    }
    ~SceneFixture() override { set_log_console(true); }

    PhysicsWorld& physics() { return system.physics(); }

    /// Builds scene text and starts its objects; fails the test on content errors.
    std::vector<Object*> load(const std::string& text) {
        std::vector<ContentError> errors;
        std::vector<Object*> roots = library.build_from_text(world, text, "scenes/Test.json", false, errors);
        for (const ContentError& e : errors) ADD_FAILURE() << e.to_string();
        for (Object* o : roots) world.finish_construction(*o);
        system.scene_loaded(world);
        return roots;
    }

    /// The content errors of scene text (nothing is left in the world).
    std::vector<ContentError> load_errors(const std::string& text) {
        std::vector<ContentError> errors;
        library.build_from_text(world, text, "scenes/Bad.json", false, errors);
        return errors;
    }

    /// Frames of 0.02 s: one fixed step each.
    void frames(int n) {
        for (int i = 0; i < n; ++i) world.step_frame(0.02f);
    }

    Object& find(const std::string& path) {
        Object* o = world.find(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }

    template <class T>
    T& get(const std::string& path) {
        T* c = find(path).get_component<T>();
        if (!c) throw std::runtime_error("no component on " + path);
        return *c;
    }

    /// A static 40 x 1 x 40 ground box with its top at y = 0.
    Object& ground() {
        Object& g = world.create_object("Ground");
        g.set_position({0.0f, -0.5f, 0.0f});
        g.add_component<BoxCollider>().set_size({40.0f, 1.0f, 40.0f});
        return g;
    }
};

}  // namespace physics_scene_test
