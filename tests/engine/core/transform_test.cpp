/*
 * Checks world and local poses of objects in a parent chain, conversion between Euler angles and
 * quaternions, and the lifetime of object handles. Most tests set a pose on one side, local or
 * world, and read the other, so they cover both the transform arithmetic and the refresh of cached
 * world poses after an ancestor changes. Expected vectors can be worked out by hand from quarter
 * and half turns about Y.
 */
#include <gtest/gtest.h>

#include "engine/core/core.h"

using namespace engine;

namespace {

void expect_near(glm::vec3 a, glm::vec3 b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Transform, ChildFollowsParentRotationScaleAndTranslation) {
    World w;
    Object& p = w.create_object("P");
    Object& c = w.create_object("C", &p);
    p.set_local_position({10, 0, 0});
    p.set_local_euler_angles({0, 90, 0});  // +Z turns to +X
    p.set_local_scale({2, 2, 2});
    c.set_local_position({0, 0, 1});
    // Scale gives (0, 0, 2), the turn makes it (2, 0, 0), and the parent's position adds 10.
    expect_near(c.position(), {12, 0, 0});
    expect_near(c.forward(), {1, 0, 0});
    c.set_position({10, 4, 0});
    // The way back: the offset from the parent is (0, 4, 0), the turn about Y leaves it alone, and
    // dividing by scale 2 gives 2.
    expect_near(c.local_position(), {0, 2, 0});
    p.set_local_position({0, 0, 0});  // cached world pose must follow
    expect_near(c.position(), {0, 4, 0});
}

// A chain posed bone by bone, as animation writes it: each pose reaches the grandchild's world
// pose, whether the parent's pose was read in between or not, and a repeated pose changes nothing.
TEST(Transform, LocalPoseOfAChainReachesItsDescendants) {
    World w;
    Object& a = w.create_object("A");
    Object& b = w.create_object("B", &a);
    Object& c = w.create_object("C", &b);
    c.set_local_position({0, 0, 1});
    const glm::quat quarter = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));  // +Z to +X
    // Both passes use the same objects, so the second starts from world poses already read in the
    // first and the opening poses must replace them.
    for (bool read_between : {false, true}) {
        SCOPED_TRACE(read_between);
        a.set_local_pose({0, 0, 0}, glm::quat(1, 0, 0, 0));
        b.set_local_pose({0, 1, 0}, glm::quat(1, 0, 0, 0));
        expect_near(c.position(), {0, 1, 1});
        a.set_local_pose({5, 0, 0}, quarter);
        if (read_between) expect_near(b.position(), {5, 1, 0});
        b.set_local_pose({0, 2, 0}, quarter);  // turned twice, C's +Z offset points to -Z
        // B sits at (5, 2, 0), and the two quarter turns add (0, 0, -1).
        expect_near(c.position(), {5, 2, -1});
        b.set_local_pose({0, 2, 0}, quarter);
        expect_near(c.position(), {5, 2, -1});
        // Rotations are stored normalised, as set_local_rotation stores them.
        b.set_local_pose({0, 2, 0}, glm::quat(2, 0, 0, 0));
        EXPECT_FLOAT_EQ(b.local_rotation().w, 1.0f);
        // Only A's quarter turn is left, so C's offset becomes (1, 0, 0) from (5, 2, 0).
        expect_near(c.position(), {6, 2, 0});
    }
}

TEST(Transform, SetParentKeepsWorldPoseOrLocalPose) {
    World w;
    Object& p = w.create_object("P");
    p.set_position({5, 0, 0});
    p.set_euler_angles({0, 180, 0});
    Object& a = w.create_object("A");
    a.set_position({1, 2, 3});
    a.set_parent(&p, true);
    expect_near(a.position(), {1, 2, 3});
    Object& b = w.create_object("B");
    b.set_position({1, 2, 3});
    b.set_parent(&p, false);
    expect_near(b.local_position(), {1, 2, 3});
    // The half turn maps (1, 2, 3) to (-1, 2, -3), and the parent's x of 5 is added.
    expect_near(b.position(), {4, 2, -3});
    LogCapture log;
    set_log_console(false);
    p.set_parent(&a);  // a cycle is refused
    EXPECT_EQ(p.parent(), nullptr);
    EXPECT_EQ(log.entries().size(), 1u);
}

TEST(Transform, TranslateRotateAndLookAt) {
    World w;
    Object& o = w.create_object("O");
    o.set_euler_angles({0, 90, 0});
    o.translate({0, 0, 2});  // own forward is +X
    expect_near(o.position(), {2, 0, 0});
    o.translate({0, 0, 2}, Space::world);
    expect_near(o.position(), {2, 0, 2});
    o.rotate({0, 90, 0});
    expect_near(o.forward(), {0, 0, -1});
    o.look_at({2, 0, 10});
    expect_near(o.forward(), {0, 0, 1});
    expect_near(o.up(), {0, 1, 0});
    // The view direction is parallel to the usual up axis, so that axis cannot be used to derive
    // the sideways direction.
    o.look_at({2, 10, 2});  // straight up: still a valid rotation
    expect_near(o.forward(), {0, 1, 0});
}

TEST(Transform, EulerAnglesRoundTrip) {
    const glm::vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 270, 0}, {10, 20, 30}, {350, 45, 5}, {0, 0, 90}};
    for (glm::vec3 e : cases) {
        glm::vec3 back = quat_to_euler(euler_to_quat(e));
        glm::quat a = euler_to_quat(e), b = euler_to_quat(back);
        // The absolute value is needed because q and -q describe the same rotation and their dot
        // product is then -1.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5f) << e.x << "," << e.y << "," << e.z;
        // Angles are compared as plain numbers, so a new case must use the range quat_to_euler
        // returns: 270 and not -90, for example.
        expect_near(back, e, 1e-2f);
    }
}

TEST(Transform, ZeroScaleParentDoesNotPoisonChildren) {
    World w;
    Object& panel = w.create_object("Panel");
    Object& label = w.create_object("Label", &panel);
    panel.set_local_scale({0, 0, 0});
    // Turning a world position into a local one divides by the parent's scale, which is zero here.
    label.set_position({3, 3, 3});
    glm::vec3 lp = label.local_position();
    EXPECT_FALSE(std::isnan(lp.x) || std::isinf(lp.x));
    // With the scale restored, whatever local position was stored must still yield a world
    // position that is a number.
    panel.set_local_scale({1, 1, 1});
    EXPECT_FALSE(std::isnan(label.position().x));
}

TEST(Handles, EmptyOnceDestroyedAndNeverReusedBySlot) {
    World w;
    Object& a = w.create_object("A");
    Ref<Object> ra = a.ref();
    w.destroy(a);
    w.step_frame(0.016f);
    EXPECT_FALSE(ra);
    Object& b = w.create_object("B");  // likely takes A's slot
    // A new object must not bring the old handle back to life, even if it occupies the same
    // storage; the last check also keeps the two handles unequal.
    EXPECT_FALSE(ra);
    EXPECT_TRUE(Ref<Object>(b));
    EXPECT_FALSE(ra == Ref<Object>(b));
}

}  // namespace
