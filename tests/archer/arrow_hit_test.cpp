// What a fired arrow does with what it touches: bones kill and count once, score objects and
// scenery stop it, anything else is passed; the report and its timing.
#include <set>

#include "archer/ArrowRotate.h"
#include "archer/CameraSetting.h"
#include "archer/ShowTime.h"
#include "archer/SwitchCam.h"
#include "archer_world.h"
#include "zombies/npcIndividual.h"

namespace {

using namespace archer_test;

// Contacts are handed straight to the arrow instead of flying it into things, so each test picks
// exactly what is touched and when, and the result does not hang on the flight path.
struct ArrowHitTest : testing::Test {
    ArcherWorld w;
    // Owned by the world. It dangles once the arrow is destroyed, so a test that expects that
    // should hold a Ref.
    engine::Object* arrow = nullptr;

    void SetUp() override {
        engine::set_log_console(false);
        w.load(kRange);
        w.load(kZombieBones, "scenes/Zombie.json");
        // The scenes get two frames to start before the counters are written, so the values below
        // replace whatever start-up has put there.
        w.frames(2);
        w.gm().ZombieToKill = 5;
        w.gm().ZombieKilled = 0;
        // An odd value, easy to recognise in the report when the distance comes from the
        // prediction and not from the zombie's place.
        w.actions().ShootDistance = 12.3f;
        arrow = Fire();
    }
    void TearDown() override { engine::set_log_console(true); }

    // An arrow as the release makes it: a clone with a body, spinning, camera on.
    engine::Object* Fire() {
        // The clone starts a metre ahead of the archer at bow height. It hangs from no parent,
        // which sets it apart from the arrow resting on the bow in the last test.
        engine::Object* a = w.world.instantiate("Arrow", glm::vec3(0, 1.4f, 1), glm::quat(1, 0, 0, 0));
        a->add_component<engine::Body>().set_mass(0.2f);
        // Finds the spinning part by its place among the children, so this index has to follow the
        // order in the arrow's content. Spin is switched on so that a test can see a hit switch it
        // off.
        a->child(3)->get_component<ArrowRotate>()->isRotate = true;
        // Lets the clone's components start before a contact reaches them.
        w.frames(1);
        return a;
    }
    // Makes up a contact with the named object, wherever that object stands. The handler runs
    // inside the call, so texts and counters can be checked at once, while removal of objects and
    // components needs a further frame.
    void Touch(engine::Object& a, const std::string& name) {
        engine::ContactEvent e;
        e.other = &w.find(name);
        e.other_body = e.other;
        a.dispatch_contact(e);
    }
    Arrow_Hit& hit(engine::Object& a) { return *a.get_component<Arrow_Hit>(); }
    std::string line1() { return w.text("ReportLine1"); }
    std::string line2() { return w.text("ReportLine2"); }
    engine::Object& report() { return w.find("Report"); }
};

// One row of expected results. `head`, `body` and `arms` are the three zone counters, of which
// exactly one is 1 in each row; `line` is the second report line and `praise` the first.
struct BoneKill {
    const char* bone;
    int head, body, arms;
    const char* line;
    const char* killText;
    const char* praise;  // at 30 scene units: 37.5 display metres
};

// The zones do not follow the names of the bones: an upper arm counts with the head and is
// reported as the neck, a thigh counts with the body, and a calf or forearm counts with arms and
// feet. Texts are compared character by character, so the space after the colon in the pelvis row
// matters.
TEST_F(ArrowHitTest, EachBoneKillsCountsItsZoneAndReportsItsPart) {
    const BoneKill cases[] = {
        {"Bip001 Head", 1, 0, 0, "-----> Head", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 L UpperArm", 1, 0, 0, "-----> Neck", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 R UpperArm", 1, 0, 0, "-----> Neck", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 Spine", 0, 1, 0, "-----> Body", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 Pelvis", 0, 1, 0, "-----> Body", "Target Left : 1/5", "Great !!! 37.5m"},
        {"Bip001 L Thigh", 0, 1, 0, "-----> Left Leg", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 R Thigh", 0, 1, 0, "-----> Right Leg", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 L Forearm", 0, 0, 1, "-----> Left Arm", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 R Forearm", 0, 0, 1, "-----> Right Arm", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 L Calf", 0, 0, 1, "-----> Left Foot", "Target Left :1/5", "Great !!! 37.5m"},
        {"Bip001 R Calf", 0, 0, 1, "-----> Right Foot", "Target Left :1/5", "Great !!! 37.5m"},
    };
    for (const BoneKill& c : cases) {
        SCOPED_TRACE(c.bone);
        // Each row gets its own world, so counters start from zero and the zombie is alive.
        // GameManager has one static instance, so the fixture's `w.gm()` is not to be used inside
        // this loop.
        ArcherWorld world;
        world.load(kRange);
        world.load(kZombieBones, "scenes/Zombie.json");
        world.frames(2);
        GameManager& gm = world.gm();
        gm.ZombieToKill = 5;
        engine::Object* a = world.world.instantiate("Arrow", glm::vec3(0, 1.4f, 1), glm::quat(1, 0, 0, 0));
        a->add_component<engine::Body>().set_mass(0.2f);
        world.frames(1);
        engine::Object& root = world.find("ZombieRoot");
        engine::ContactEvent e;
        e.other = &world.find(c.bone);
        e.other_body = e.other;
        // No frame is stepped between the contact and the checks below, so all of these effects
        // have to happen within the contact itself.
        a->dispatch_contact(e);

        EXPECT_EQ(gm.ZombieKilled, 1);
        EXPECT_EQ(gm.ShotOnHeadAndNeck, c.head);
        EXPECT_EQ(gm.ShotOnBodyAndLegs, c.body);
        EXPECT_EQ(gm.ShotOnArmsAndFeet, c.arms);
        EXPECT_EQ(world.text("myZombieKilled"), c.killText);
        EXPECT_EQ(world.text("ReportLine1"), c.praise);
        EXPECT_EQ(world.text("ReportLine2"), c.line);
        EXPECT_TRUE(a->get_component<Arrow_Hit>()->isOnTarget);
        EXPECT_FALSE(root.get_component<engine::AnimatorComponent>()->has_controller())
            << "ragdoll takes over";
        auto& show = world.get<ShowTime>("Report");
        EXPECT_TRUE(show.bCountdown);
        EXPECT_FLOAT_EQ(show.Duration, 2.0f);
        // The size the report has when it appears; it grows from there, as a later test checks,
        // and scale 0 means hidden.
        EXPECT_FLOAT_EQ(world.find("Report").local_scale().x, 1.875f);
        // Looked up through the world, which gives null when there is none, so that the assertion
        // can report it.
        engine::Object* camera = world.world.find("ArrowCamera");
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->parent(), nullptr) << "the arrow camera stays where it is";

        // A second contact of the same arrow, passing through the body, changes nothing.
        e.other = &world.find("Bip001 Spine");
        // In the spine row this is the same bone again, in the others a different one; both must
        // be ignored because the arrow is already spent.
        a->dispatch_contact(e);
        EXPECT_EQ(gm.ZombieKilled, 1);
        EXPECT_EQ(gm.ShotOnBodyAndLegs, c.body);
        EXPECT_EQ(world.text("ReportLine2"), c.line);
    }
}

TEST_F(ArrowHitTest, AKilledZombieGoesThreeSecondsLaterAndTheCameraAfterTwo) {
    // A Ref turns false once its object is destroyed, so it can be tested after the object has
    // gone, which a plain pointer cannot.
    engine::Ref<engine::Object> root = &w.find("ZombieRoot");
    Touch(*arrow, "Bip001 Head");
    engine::Ref<engine::Object> camera = w.world.find("ArrowCamera");
    ASSERT_TRUE(camera);
    // The steps close in on each moment from both sides: checks fall at 1.9 s and 2.1 s for the
    // camera, then at 2.9 s and 3.1 s for the zombie.
    w.run(1.9f);
    EXPECT_TRUE(camera);
    w.run(0.2f);
    EXPECT_FALSE(camera);
    EXPECT_TRUE(root);
    w.run(0.8f);
    EXPECT_TRUE(root);
    w.run(0.2f);
    EXPECT_FALSE(root);
}

TEST_F(ArrowHitTest, HeadShotAt52MetresIsIncredibleAndTheReportStaysTwoSeconds) {
    // The display shows scene units times 1.25, so 41.6 becomes 52.0, far enough to turn the
    // praise from "Great" to "Incredible".
    w.find("ZombieRoot").set_position({0, 0, 41.6f});
    Touch(*arrow, "Bip001 Head");
    EXPECT_EQ(line1(), "Incredible !!! 52.0m");
    EXPECT_EQ(line2(), "-----> Head");
    EXPECT_EQ(w.gm().ShotOnHeadAndNeck, 1);
    w.run(1.9f);
    // The growth is bounded: the report may reach one and a half times its first size, 1.875 * 1.5
    // = 2.8125, with 0.05 to spare.
    EXPECT_GT(report().local_scale().x, 1.875f) << "it grows while shown";
    EXPECT_LE(report().local_scale().x, 1.875f * 1.5f + 0.05f);
    w.run(0.2f);
    EXPECT_EQ(report().local_scale().x, 0.0f);
}

// At 45 display metres the left forearm already earns "Incredible" while the right one still gets
// "Great", so the two sides must keep separate limits.
TEST_F(ArrowHitTest, ForearmThresholdsDifferOnTheLeft) {
    w.find("ZombieRoot").set_position({0, 0, 36.0f});  // 45 display metres
    Touch(*arrow, "Bip001 L Forearm");
    EXPECT_EQ(line1(), "Incredible !!! 45.0m");
    // The first arrow is spent, so the second hit needs a new one.
    engine::Object* second = Fire();
    w.find("ZombieRoot");
    // Another zombie's right forearm at the same distance.
    w.load(kZombieBones, "scenes/Zombie2.json");
    w.frames(1);
    engine::Object* other = nullptr;
    // The killed zombie stays in the scene for three seconds under the same name, so a search by
    // name could return it. The loop picks the root that has not been killed.
    for (engine::Object* r : w.world.roots())
        if (r->name() == "ZombieRoot" && !Arrow_Hit::IsKilled(*r)) other = r;
    ASSERT_NE(other, nullptr);
    other->set_position({0, 0, 36.0f});
    engine::ContactEvent e;
    // The path starts at the second zombie's root, because both zombies have a bone of this name.
    e.other = other->find_child(
        "Bip001/Bip001 Pelvis/Bip001 Spine/Bip001 R Clavicle/Bip001 R UpperArm/Bip001 R Forearm");
    ASSERT_TRUE(e.other);
    second->dispatch_contact(e);
    EXPECT_EQ(line1(), "Great !!! 45.0m");
    EXPECT_EQ(w.gm().ZombieKilled, 2);
}

// The kill is judged per zombie and the spending per arrow: the second arrow is used up and the
// report names the new bone, but no counter moves.
TEST_F(ArrowHitTest, AZombieAlreadyKilledIsNotCountedAgain) {
    Touch(*arrow, "Bip001 Spine");
    ASSERT_EQ(w.gm().ZombieKilled, 1);
    engine::Object* second = Fire();
    Touch(*second, "Bip001 Head");
    EXPECT_EQ(w.gm().ZombieKilled, 1);
    EXPECT_EQ(w.gm().ShotOnHeadAndNeck, 0);
    EXPECT_EQ(w.gm().ShotOnBodyAndLegs, 1);
    EXPECT_TRUE(hit(*second).isOnTarget) << "the arrow is spent all the same";
    EXPECT_EQ(line2(), "-----> Head");
}

TEST_F(ArrowHitTest, ABoneWithoutBodySpendsTheArrowAndCountsNothing) {
    // The zombie is left without a body on the one bone that is hit; the frame that follows lets
    // the removal take effect before the contact.
    w.world.destroy(*w.find("Bip001 Head").get_component<engine::Body>());
    w.frames(1);
    Touch(*arrow, "Bip001 Head");
    EXPECT_EQ(w.gm().ZombieKilled, 0);
    EXPECT_EQ(w.gm().ShotOnHeadAndNeck, 0);
    EXPECT_TRUE(hit(*arrow).isOnTarget);
    // With no body there is no kill and the distance falls back to ShootDistance, shown as it is:
    // 12.3, not 12.3 * 1.25.
    EXPECT_EQ(line1(), "Nice !!!  12.3m") << "the predicted distance";
    EXPECT_EQ(line2(), "-----> Head");
    EXPECT_TRUE(w.find("ZombieRoot").get_component<engine::AnimatorComponent>()->has_controller());
}

TEST_F(ArrowHitTest, ScoreObjectStopsTheArrowAndCountsNothing) {
    // The object has a name and a place but no components, so the arrow can only be going by its
    // name.
    engine::Object& board = w.world.create_object("Score10");
    board.set_position({0, 1.5f, 20});
    // Differs on purpose from the board's place: 20 units away would read 25.0m, so "31.0m" shows
    // that the predicted distance is used.
    w.actions().ShootDistance = 31.0f;
    Touch(*arrow, "Score10");
    EXPECT_EQ(w.gm().ZombieKilled, 0);
    EXPECT_EQ(w.gm().ShotOnHeadAndNeck + w.gm().ShotOnBodyAndLegs + w.gm().ShotOnArmsAndFeet, 0);
    EXPECT_TRUE(hit(*arrow).isOnTarget);
    EXPECT_FALSE(arrow->find_child("ArrowSpin")->get_component<ArrowRotate>()->isRotate);
    EXPECT_EQ(line1(), "Great !!! 31.0m");
    // The scene starts this label as "second", so an empty string shows that the hit cleared it.
    EXPECT_EQ(line2(), "");
    EXPECT_FLOAT_EQ(w.get<ShowTime>("Report").Duration, 2.0f);
    // Body and collider are looked for only after some frames, since components are not removed at
    // the moment of the hit. With them gone, gravity can no longer pull the arrow away from this
    // spot.
    const glm::vec3 at = arrow->position();
    w.frames(10);
    EXPECT_EQ(arrow->get_component<engine::Body>(), nullptr);
    EXPECT_EQ(arrow->get_component<engine::BoxCollider>(), nullptr);
    EXPECT_LT(glm::distance(arrow->position(), at), 0.01f) << "stuck where it hit";
}

// Two states are kept apart: `stuck()` is for an arrow held by scenery, `isOnTarget` for one spent
// on a bone or score object. Either way, later contacts count nothing.
TEST_F(ArrowHitTest, SceneryStopsTheArrowInItWithATauntForOneSecond) {
    engine::Object& stone = w.world.create_object("Stone_99");
    stone.set_position({3, 0, 10});
    Touch(*arrow, "Stone_99");
    EXPECT_FALSE(hit(*arrow).isOnTarget) << "stuck, not spent";
    EXPECT_TRUE(hit(*arrow).stuck());
    EXPECT_EQ(arrow->parent(), &stone);
    // The taunt is drawn at random, so any of the three will do; the trailing spaces are part of
    // the text.
    const std::set<std::string> taunts{"Missed ! ", "OOPS ! ", "Almost there ! "};
    EXPECT_TRUE(taunts.count(line1())) << line1();
    EXPECT_EQ(line2(), "");
    EXPECT_FLOAT_EQ(w.get<ShowTime>("Report").Duration, 1.0f);
    EXPECT_FALSE(arrow->find_child("ArrowSpin")->get_component<ArrowRotate>()->isRotate);
    engine::Ref<engine::Object> camera = w.world.find("ArrowCamera");
    // The main camera stands still here, so its place can be read once and used as the goal
    // throughout.
    const glm::vec3 home = w.find("Main Camera").position();
    float last = glm::distance(camera->position(), home);
    w.frames(1);
    EXPECT_EQ(arrow->get_component<engine::Body>(), nullptr);
    // What lies further along its path does not count: it stopped in the stone.
    Touch(*arrow, "Bip001 Head");
    EXPECT_EQ(w.gm().ZombieKilled, 0);
    // The arrow hit at x 0 while the stone was at x 3, so it sits 3 to the side of its new parent;
    // moving the stone to 4 takes it to 1.
    stone.set_position({4, 0, 10});
    EXPECT_FLOAT_EQ(arrow->position().x, 1.0f) << "moves with what it sticks in";
    // The view goes home in one calm move: ever nearer the main camera, there as it goes.
    for (int f = 0; f < 26 && camera; ++f) {
        // Each frame may bring the camera nearer or leave it where it is; 1e-4 allows for
        // rounding. The loop stops early if the camera goes, and the assertion after it then
        // fails.
        const float now = glm::distance(camera->position(), home);
        EXPECT_LE(now, last + 1e-4f) << "frame " << f;
        last = now;
        w.frames(1);
    }
    // After 27 frames, about 0.45 s, the camera must still exist and be home; 0.2 s later it must
    // be gone.
    ASSERT_TRUE(camera);
    EXPECT_LT(glm::distance(camera->position(), home), 0.05f);
    w.run(0.2f);
    EXPECT_FALSE(camera);
}

// With 300 draws the largest share, 0.42, has a spread of about 0.03, so 0.08 either way is wide
// enough for chance yet still tells 0.42 from 0.30.
TEST_F(ArrowHitTest, TauntsComeInTheirShares) {
    std::map<std::string, int> seen;
    for (int i = 0; i < 300; ++i) {
        engine::Object& stone = w.world.create_object("Patch_Test");
        // A new arrow for each draw, because one that is stuck ignores further contacts and would
        // leave the old taunt standing.
        engine::Object* a = Fire();
        Touch(*a, "Patch_Test");
        seen[line1()] += 1;
        // Arrow and stone are both cleared each round, so that the next Touch, which searches by
        // name, meets the stone made for it.
        w.world.destroy(*a);
        w.world.destroy(stone);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen["Missed ! "] / 300.0, 0.30, 0.08);
    EXPECT_NEAR(seen["OOPS ! "] / 300.0, 0.42, 0.08);
    EXPECT_NEAR(seen["Almost there ! "] / 300.0, 0.28, 0.08);
}

TEST_F(ArrowHitTest, OtherNamesArePassedThrough) {
    // Includes near misses: "Pat" is only the beginning of a scenery name such as "Patch_Test",
    // and "Bip001 Neck" is a bone that has no body of its own and is not in the kill table.
    for (const char* name : {"Tree", "Pat", "sd_Archer", "TrackBall(Clone)", "Bip001 Neck"}) {
        if (!w.world.find(name)) w.world.create_object(name);
        Touch(*arrow, name);
    }
    EXPECT_FALSE(hit(*arrow).isOnTarget);
    EXPECT_FALSE(hit(*arrow).stuck());
    // Still the text from the scene, so no report was written at all.
    EXPECT_EQ(line1(), "first");
    EXPECT_EQ(report().local_scale().x, 0.0f);
    EXPECT_NE(arrow->get_component<engine::Body>(), nullptr);
    Touch(*arrow, "Bip001 Pelvis");
    EXPECT_EQ(w.gm().ShotOnBodyAndLegs, 1) << "later contacts are still handled";
}

}  // namespace

namespace {

using namespace archer_test;

// Here the contact is given to the target and not to the arrow, since it is the barrel that
// reacts. The barrel has a lid as a child with a mesh of its own, so breaking it must take in the
// children too.
struct TargetTest : testing::Test {
    ArcherWorld w;
    void SetUp() override {
        engine::set_log_console(false);
        w.load(kRange);
        w.load(R"({"objects": [
 {"name": "Barrel", "position": [0, 0.6, 12], "components": [
   {"type": "BoxCollider", "size": [0.6, 1.2, 0.6]}, {"type": "BeenShot"},
   {"type": "MeshExplosion", "piecesPerAxis": 3, "pieceLifetime": 1.5},
   {"type": "MeshRenderer", "mesh": "box", "size": [0.6, 1.2, 0.6], "colour": "#884422"}],
  "children": [{"name": "BarrelLid", "position": [0, 0.62, 0], "components": [
   {"type": "MeshRenderer", "mesh": "cylinder", "radius": 0.3, "height": 0.04}]}]}
]})",
               "scenes/Barrel.json");
        w.frames(2);
    }
    void TearDown() override { engine::set_log_console(true); }
    // Pieces are looked for among the roots, so they must not hang from the barrel, which is about
    // to go. Those already marked for destruction are left out, so the count does not depend on
    // when they are really removed.
    int pieces() {
        int n = 0;
        for (engine::Object* r : w.world.roots())
            if (r->name().find(" Piece") != std::string::npos && !r->is_destroying()) ++n;
        return n;
    }
};

TEST_F(TargetTest, AnArrowShattersTheTargetIntoPiecesThatFallAndVanish) {
    engine::Ref<engine::Object> barrel = &w.find("Barrel");
    // An object with another name comes first, to show that a mere contact is not enough.
    engine::Object* stranger = &w.world.create_object("Stone_Thrown");
    engine::ContactEvent e;
    e.other = stranger;
    barrel->dispatch_contact(e);
    w.frames(1);
    EXPECT_TRUE(barrel) << "only arrows break it";

    engine::Ref<engine::Object> arrow =
        w.world.instantiate("Arrow", glm::vec3(0, 0.6f, 11), glm::quat(1, 0, 0, 0));
    // Must exist before the contact, as it can only catch what is logged while it lives.
    engine::LogCapture log;
    e.other = arrow.get();
    barrel->dispatch_contact(e);
    EXPECT_TRUE(log.contains("Collision=Arrow(Clone)"));
    // Three pieces along each axis make 3 * 3 * 3 = 27 for each mesh. They are there at once,
    // while barrel and arrow go with the next frame.
    EXPECT_EQ(pieces(), 27 + 27);  // the barrel and its lid
    w.frames(1);
    EXPECT_FALSE(barrel);
    EXPECT_FALSE(arrow);
    float highest = -1e9f;
    for (engine::Object* r : w.world.roots())
        if (r->name().find(" Piece") != std::string::npos) highest = std::max(highest, r->position().y);
    // Still inside the pieces' lifetime of 1.5 s, so all 54 must be left. The height limit lets
    // the burst throw them up a little, but not send them flying off.
    w.run(1.0f);
    float highest_later = -1e9f;
    for (engine::Object* r : w.world.roots())
        if (r->name().find(" Piece") != std::string::npos)
            highest_later = std::max(highest_later, r->position().y);
    EXPECT_LT(highest_later, highest + 2.0f);
    EXPECT_EQ(pieces(), 54) << "still there";
    // Brings the time since the hit to about 3.6 s, well beyond the 1.5 s lifetime.
    w.run(2.6f);
    EXPECT_EQ(pieces(), 0) << "gone after their time";
}

TEST_F(TargetTest, CameraButtonsTurnTheTargetCameraAndShowOrHideTheControls) {
    engine::Object& cam = w.find("Main Camera");
    // The range scene has neither of the two camera components, so the test adds them and sets the
    // objects they act on by hand.
    auto& sw = w.find("sd_Archer").add_component<SwitchCam>();
    sw.TargetCamera = &cam;
    const glm::vec3 before = cam.forward();
    sw.Newcam();
    // For a camera facing +z, (z, 0, -x) gives (1, 0, 0), a quarter turn towards +x. A dot product
    // of 1 between unit vectors means they point the same way.
    EXPECT_NEAR(glm::dot(cam.forward(), glm::vec3(before.z, 0, -before.x)), 1.0f, 1e-4f)
        << "90 degrees about y";
    sw.RotateCam180();
    // The half turn adds to the quarter turn before it, so the expected direction is the opposite
    // of the last one: -x for a camera that began facing +z.
    EXPECT_NEAR(glm::dot(cam.forward(), glm::vec3(-before.z, 0, before.x)), 1.0f, 1e-4f);
    auto& setting = w.find("sd_Archer").add_component<CameraSetting>();
    engine::Object& panel = w.find("AimControls");
    setting.Camera_Control = &panel;
    // The panel starts out shown, so the first press hides it and the second brings it back.
    setting.SettingButtonPressed();
    EXPECT_FALSE(panel.active_self());
    setting.SettingButtonPressed();
    EXPECT_TRUE(panel.active_self());
}

}  // namespace

namespace {

// Unlike the clones from Fire(), this arrow is a child of the anchor and has no body. Scenery and
// bone are both tried, as each would otherwise change something: the first its parent, the second
// the kill count.
TEST_F(ArrowHitTest, TheAimingArrowOnTheBowReactsToNothing) {
    engine::Object* aiming = w.world.instantiate("Arrow", &w.find("ArrowHere"));
    w.frames(1);
    Touch(*aiming, "Patch_Ground");
    Touch(*aiming, "Bip001 Head");
    EXPECT_EQ(aiming->parent(), &w.find("ArrowHere"));
    EXPECT_EQ(w.gm().ZombieKilled, 0);
    EXPECT_EQ(line1(), "first");
}

}  // namespace
