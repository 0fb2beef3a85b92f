// What is drawn is what flies: for every mission's launch tunables, shots released settled,
// while the finger still slides, and quickly after the press (the bow still rising), at walls
// 10-150 m away, the arrow's first contact lies on the end of the path drawn when it left.
// The bound is 5 cm at 50 m, scaled with the distance. The flying arrow points along its
// velocity, and each shot logs its path end, its first contact and the distance between.
// And the first aim of a fresh run reads the tunables of the level in play.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "in_level_world.h"

namespace {

using namespace archer_test;

enum class Release { settled, sliding, quick };

struct Mode {
    Release release;
    float value;  // sliding: degrees a second of yaw; quick: seconds from press to release
    const char* label;
};

const Mode kModes[] = {
    {Release::settled, 0.0f, "settled"},   {Release::sliding, 18.0f, "slide 18"},
    {Release::sliding, 45.0f, "slide 45"}, {Release::sliding, 90.0f, "slide 90"},
    {Release::quick, 0.1f, "quick 0.1"},   {Release::quick, 0.3f, "quick 0.3"},
    {Release::quick, 0.5f, "quick 0.5"},
};
const float kDistances[] = {10.0f, 30.0f, 50.0f, 100.0f, 150.0f};

// Watches the physics step for the flying arrow's first contact with anything but its shooter.
struct FirstContact final : engine::System {
    ArcherActions* actions = nullptr;
    bool armed = false;  // the next arrow released is the one watched
    engine::Ref<engine::Object> arrow;
    std::uint64_t archer_body = 0;
    engine::Ref<engine::Object> archer;
    bool met = false;
    glm::vec3 point{0.0f};
    std::string what;  // the name of what it met

    void fixed_step(engine::World& world) override {
        if (armed && actions && actions->CurrentArrow) {
            arrow = actions->CurrentArrow;
            armed = false;
        }
        engine::Object* a = arrow.get();
        if (met || !a) return;
        auto* body = a->get_component<engine::Body>();
        if (!body) return;
        const std::uint64_t own = body->id();
        auto* physics = world.get_system<engine::PhysicsSystem>();
        for (const engine::PhysicsContact& c : physics->physics().contacts_began()) {
            const engine::ColliderInfo* other = nullptr;
            if (c.a.body_user == own) other = &c.b;
            if (c.b.body_user == own) other = &c.a;
            if (!other) continue;
            // The shooter (its body, capsule and character controller) and other arrows (the
            // aiming one goes in the frame of the release) are passed by.
            if (other->body_user == archer_body) continue;
            auto* comp = dynamic_cast<engine::Component*>(engine::detail::lookup_entity(other->user));
            if (comp && (&comp->object() == archer.get() || comp->object().name() == "Arrow(Clone)"))
                continue;
            met = true;
            point = c.point;
            if (comp) what = comp->object().name();
            return;
        }
    }
};

struct ShotResult {
    bool drawn = false;
    glm::vec3 path_end{0.0f};
    bool met = false;
    glm::vec3 contact{0.0f};
    float worst_heading = 0.0f;  // degrees between the flying arrow and its velocity
    std::vector<std::string> shot_lines;
    std::string what;        // what the arrow met first
    std::string drawn_what;  // what the drawn path met
};

// The arrow's tail-to-tip direction.
glm::vec3 Pointing(engine::Object& arrow) {
    return glm::normalize(arrow.child(0)->position() - arrow.child(1)->position());
}

struct Range {
    InLevelWorld lw;
    FirstContact* watch = nullptr;
    glm::vec3 origin{0.0f};
    glm::quat base{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};

    bool Open(int mission) {
        if (!lw.start(mission, 1)) return false;
        lw.run(0.5f);
        for (auto& z : GameManager::ZombieToShoot)
            if (z) lw.world->destroy(*z);
        lw.frames(1);
        lw.MeasureAnchor();
        engine::Object& archer = lw.find("sd_Archer");
        watch = &lw.world->add_system<FirstContact>();
        if (auto* b = archer.get_component<engine::Body>()) watch->archer_body = b->id();
        watch->archer = &archer;
        origin = archer.position();
        forward = glm::normalize(glm::vec3(1.0f, 0.0f, 1.3f));
        base = glm::angleAxis(std::atan2(forward.x, forward.z), glm::vec3(0, 1, 0));
        return true;
    }

    /// `aim`: turn the archer to the wall's middle first; without it the archer keeps its pose
    /// (for walls closer than the bow, where there is nothing to aim at).
    ShotResult Fire(const Mode& mode, float distance, bool aim = true) {
        engine::Object& archer = lw.find("sd_Archer");
        archer.set_position(origin);
        archer.set_rotation(base);
        lw.world->get_system<engine::PhysicsSystem>()->sync_transforms();
        lw.frames(2);

        // A wide wall across the way at `distance`, standing on the ground there.
        glm::vec3 spot = origin + forward * distance;
        engine::QueryHit ground;
        if (engine::Physics::ray_cast(*lw.world, spot + glm::vec3(0, 80, 0), {0, -1, 0}, 200.0f, ground))
            spot.y = ground.point.y;
        engine::Object& wall = lw.world->create_object("Stone_FidelityWall");
        wall.set_position(spot + glm::vec3(0, 20, 0));
        wall.set_rotation(base);
        wall.add_component<engine::BoxCollider>().set_size({120, 60, 0.4f});
        lw.frames(1);

        if (aim) {
            const AimTurn turn = SolveAim(lw.Setup(), spot + glm::vec3(0, 1.5f, 0) - forward * 0.2f);
            archer.set_rotation(TurnBy(lw.Setup(), turn.yaw, turn.pitch));
        }
        lw.world->get_system<engine::PhysicsSystem>()->sync_transforms();
        lw.gm().ArrowLeft = 15;

        const glm::vec2 centre{960.0f, 540.0f};
        engine::ScriptedInput s;
        s.down(0.0, centre);
        double release = 0.7;
        if (mode.release == Release::quick) release = mode.value;
        if (mode.release == Release::sliding) {
            const float px_per_frame = mode.value * kFrame / DegreesPerPixel();
            glm::vec2 at = centre;
            double t = 0.6;
            for (int i = 0; i < 18; ++i, t += kFrame) {
                at.x += px_per_frame;
                s.move(t, at);
            }
            release = t;
            at.x += px_per_frame;
            s.move(release, at);
            s.up(release, at);
        } else {
            s.up(release, centre);
        }

        ShotResult r;
        engine::LogCapture log;
        ArcherActions& actions = lw.actions();
        watch->arrow.reset();
        watch->met = false;
        watch->armed = true;
        watch->actions = &actions;
        const double start = lw.world->time().time;
        std::size_t fed = 0;
        const auto& events = s.events();
        engine::Ref<engine::Object> aiming;
        while (lw.world->time().time - start < release + 3.2) {
            const double t = lw.world->time().time - start;
            while (fed < events.size() && events[fed].time <= t + 1e-9) {
                const engine::InputEvent& e = events[fed].event;
                lw.input_ptr->push(e);
                engine::PointerPhase phase = engine::PointerPhase::move;
                if (e.type == engine::InputEventType::pointer_down) phase = engine::PointerPhase::down;
                if (e.type == engine::InputEventType::pointer_up) phase = engine::PointerPhase::up;
                lw.ui->push({phase, e.pointer_id, e.position});
                ++fed;
            }
            lw.world->step_frame(kFrame);
            if (actions.tmpObj) aiming = actions.tmpObj;
            if (engine::Object* flying = watch->arrow.get())
                if (auto* body = flying->get_component<engine::Body>(); body && !watch->met) {
                    const glm::vec3 v = body->velocity();
                    if (glm::length(v) > 1.0f) {
                        const float c =
                            glm::clamp(glm::dot(Pointing(*flying), glm::normalize(v)), -1.0f, 1.0f);
                        r.worst_heading = glm::max(r.worst_heading, glm::degrees(std::acos(c)));
                    }
                }
            // The path the player last saw: the aiming arrow's, up to the frame it goes.
            if (engine::Object* a = aiming.get()) {
                if (auto* predictor = a->get_component<TrajectoryPredictor>()) {
                    if (predictor->hasHit) {
                        r.drawn = true;
                        r.path_end = predictor->points.back();
                        r.drawn_what = predictor->HitObjectName();
                    } else {
                        r.drawn = false;
                    }
                }
            }
        }
        r.met = watch->met;
        r.contact = watch->point;
        for (const engine::LogEntry& e : log.entries())
            if (e.text.rfind("shot: ", 0) == 0) r.shot_lines.push_back(e.text);
        r.what = watch->what;
        lw.world->destroy(wall);
        lw.run(0.7f);
        return r;
    }
};

void RunMission(int mission) {
    Range range;
    ASSERT_TRUE(range.Open(mission));
    std::ostringstream table;
    table << "mission " << mission << "\n";
    for (const Mode& mode : kModes) {
        table << "  " << mode.label << ":";
        for (float d : kDistances) {
            SCOPED_TRACE(std::string(mode.label) + " at " + std::to_string(static_cast<int>(d)) + " m");
            const ShotResult r = range.Fire(mode, d);
            EXPECT_TRUE(r.drawn) << "the drawn path meets something";
            EXPECT_TRUE(r.met) << "the arrow meets something";
            const float off = glm::distance(r.path_end, r.contact);
            const float reach = glm::max(glm::distance(range.origin, r.path_end), 10.0f);
            char cell[64];
            std::snprintf(cell, sizeof cell, " %5.0fm:%7.2f", static_cast<double>(reach),
                          static_cast<double>(r.drawn && r.met ? off : -1.0f));
            table << cell;
            if (off > 1.0f) table << "(" << range.watch->what << "/" << r.drawn_what << ")";
            EXPECT_LT(r.worst_heading, 1.0f) << "the flying arrow points along its flight";
            ASSERT_EQ(r.shot_lines.size(), 1u) << "one line a shot, at its first contact";
            char expected[200];
            std::snprintf(expected, sizeof expected,
                          "shot: path end %.2f %.2f %.2f, contact %.2f %.2f %.2f, off %.2f m",
                          static_cast<double>(r.path_end.x), static_cast<double>(r.path_end.y),
                          static_cast<double>(r.path_end.z), static_cast<double>(r.contact.x),
                          static_cast<double>(r.contact.y), static_cast<double>(r.contact.z),
                          static_cast<double>(off));
            EXPECT_EQ(r.shot_lines[0], expected);
            EXPECT_LE(off, 0.05f * reach / 50.0f)
                << "path end " << r.path_end.x << " " << r.path_end.y << " " << r.path_end.z << ", contact "
                << r.contact.x << " " << r.contact.y << " " << r.contact.z;
        }
        table << "\n";
    }
    std::cout << table.str();
}

// A fresh run starts in mission 2: the archer starts before the level sets the tunables
// (mission 1's are the run's first values), and its first aim must use the level's own.
TEST(AimFidelity, TheFirstAimOfAFreshRunUsesTheLevelsTunables) {
    GlobalData::myArcherPower = 840.0f;
    GlobalData::myTrajectoryFactor = 26.0f;
    GlobalData::myPowerFactor = 2.0f;
    InLevelWorld lw;
    ASSERT_TRUE(lw.start(2, 1));
    lw.run(0.2f);
    engine::ScriptedInput press;
    press.down(0.0, {960, 540});
    lw.play(press, 0.6f);
    ArcherActions& actions = lw.actions();
    EXPECT_EQ(actions.myArcherPower, 420.0f);
    EXPECT_EQ(actions.myTrajectoryFactor, 13.0f);
    ASSERT_TRUE(actions.tmpObj);
    auto* predictor = actions.tmpObj->get_component<TrajectoryPredictor>();
    ASSERT_NE(predictor, nullptr);
    ASSERT_GE(predictor->points.size(), 3u);
    // The path's first step is that of an arrow leaving at 42 m/s.
    const float first = glm::distance(predictor->points[0], predictor->points[1]);
    EXPECT_NEAR(first, 42.0f * engine::PhysicsWorld::fixed_step, 0.05f);
    lw.play(engine::ScriptedInput().up(0.0, {960, 540}), 0.1f);
}

// The archer stands so close to a rock that the arrow's tip, on the bow, is in it (the bot
// walked into a mesa and met it this way): the arrow meets the rock at once, and so must the
// drawn path, not go on through the rock to the ground behind it. Rows: the rock's near face
// between the bow and the tip, just at the tip, and the anchor itself in the rock.
TEST(AimFidelity, ABowAgainstARockShowsTheRock) {
    Range range;
    ASSERT_TRUE(range.Open(4));
    const glm::vec3 anchor = range.lw.anchor_local;
    for (float near_face : {0.25f, 0.5f, 0.75f, 0.9f}) {
        const float distance = anchor.z + near_face + 0.2f;  // the wall is 0.4 m thick
        SCOPED_TRACE("near face " + std::to_string(near_face) + " m ahead of the anchor");
        const ShotResult r = range.Fire(kModes[0], distance, false);
        ASSERT_TRUE(r.met);
        EXPECT_EQ(r.what, "Stone_FidelityWall");
        ASSERT_TRUE(r.drawn);
        EXPECT_EQ(r.drawn_what, "Stone_FidelityWall");
        // The flight reports a touch that starts in the rock anywhere from where the shaft enters
        // it to the tip (0.1 m apart at most in these rows).
        EXPECT_LT(glm::distance(r.path_end, r.contact), 0.15f)
            << "path end " << r.path_end.x << " " << r.path_end.y << " " << r.path_end.z << ", contact "
            << r.contact.x << " " << r.contact.y << " " << r.contact.z;
    }
}

TEST(AimFidelity, MissionOne) {
    RunMission(1);
}
TEST(AimFidelity, MissionTwo) {
    RunMission(2);
}
TEST(AimFidelity, MissionThree) {
    RunMission(3);
}
TEST(AimFidelity, MissionFour) {
    RunMission(4);
}

}  // namespace
