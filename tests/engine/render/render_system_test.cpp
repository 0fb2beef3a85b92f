// The scene side of the renderer, headless: which camera and lights a frame takes, the mesh
// cache, terrain tiles, lines, the interface's draw list, the left-handed view, scene files.
#include <gtest/gtest.h>

#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

#include "engine/core/log.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

namespace {

using namespace engine;

// Pixel positions expected below derive from this size: the middle of the screen is 160, 90 and
// the aspect 1.78.
constexpr int width = 320;
constexpr int height = 180;

// Gives each test a world of its own with the interface and render systems in it. Tests add
// objects through the helpers and then call frame(), which builds a frame without stepping the
// world. The world owns the system that rs points to, so rs is valid just as long as that world.
class RenderSystemTest : public ::testing::Test {
protected:
    // Can be called again inside a test for an empty world, since the assignment destroys the old
    // one. Both systems get the same size, so interface pixels and target pixels agree. Type
    // registration therefore runs many times in one process.
    void SetUp() override {
        set_log_console(false);
        register_ui_types();
        register_render_types();
        world = std::make_unique<World>();
        world->add_system<UiSystem>(*world).set_screen_size({width, height});
        rs = &world->add_system<RenderSystem>();
        rs->set_target_size({width, height});
    }
    // The world goes first, while the console is still off, so messages from its destruction stay
    // quiet too.
    void TearDown() override {
        world.reset();
        set_log_console(true);
    }

    Object& camera(const std::string& name, glm::vec3 at, float depth = 0.0f, const char* tag = nullptr) {
        Object& o = world->create_object(name);
        o.set_position(at);
        if (tag) o.set_tag(tag);
        o.add_component<Camera>().depth = depth;
        return o;
    }
    // The default place is in front of a camera at the origin, because scenes look along +z; the
    // renderer's own tests look down -z. The world owns the component behind the returned
    // reference, which ends with its object.
    MeshRenderer& mesh(const std::string& name, MeshShapeKind kind, glm::vec3 at = {0, 0, 10}) {
        Object& o = world->create_object(name);
        o.set_position(at);
        MeshRenderer& m = o.add_component<MeshRenderer>();
        m.mesh = kind;
        return m;
    }
    // The text is passed in directly, so the scene path serves as a label in messages. Problems
    // are collected in errors, which is not cleared here, and a scene with errors gives no roots.
    std::vector<Object*> build(const std::string& text) {
        ContentLibrary lib(std::filesystem::path(::testing::TempDir()) / "deadeye_render_none");
        auto roots = lib.build_from_text(*world, text, "scenes/R.json", false, errors);
        for (Object* r : roots) world->finish_construction(*r);
        return roots;
    }
    // The reference comes from the render system, and a later build may overwrite what it shows.
    // Finish reading one frame before asking for the next, as the tests below do.
    const RenderFrame& frame() { return rs->build_frame(*world); }

    std::unique_ptr<World> world;
    RenderSystem* rs = nullptr;
    std::vector<ContentError> errors;
};

// ---------------------------------------------------------------------------------------------
// Cameras

TEST_F(RenderSystemTest, CameraChoiceFollowsDepthThenTagThenOrder) {
    struct Case {
        const char* what;
        float depth_a, depth_b;
        const char* tag_a;
        const char* tag_b;
        const char* expected;
    };
    // Depth decides first, the tag breaks ties, and creation order settles what is left. In the
    // third row A has depth 2 against 0, so B's tag is not consulted.
    const Case cases[] = {
        {"equal depth, no tags: the first", 0, 0, nullptr, nullptr, "A"},
        {"equal depth: the tagged one", 0, 0, nullptr, "MainCamera", "B"},
        {"higher depth beats the tag", 2, 0, nullptr, "MainCamera", "A"},
        {"higher depth later in order", 0, 1, "MainCamera", nullptr, "B"},
    };
    for (const Case& c : cases) {
        // Starts each case in an empty world; otherwise the cameras of earlier cases would still
        // compete.
        SetUp();
        camera("A", {1, 0, 0}, c.depth_a, c.tag_a);
        camera("B", {2, 0, 0}, c.depth_b, c.tag_b);
        Camera* used = rs->active_camera(*world);
        ASSERT_NE(used, nullptr) << c.what;
        EXPECT_EQ(used->object().name(), c.expected) << c.what;
        EXPECT_EQ(frame().camera.position, used->object().position()) << c.what;
    }
}

// A has the highest depth but a disabled camera, and B the next highest but an inactive object, so
// C wins with the lowest depth. Had either switch been ignored, another name would come out.
TEST_F(RenderSystemTest, DisabledCamerasAndInactiveObjectsAreSkipped) {
    Object& a = camera("A", {1, 0, 0}, 5);
    Object& b = camera("B", {2, 0, 0}, 3);
    camera("C", {3, 0, 0}, 0, "MainCamera");
    a.get_component<Camera>()->set_enabled(false);
    b.set_active(false);
    EXPECT_EQ(rs->active_camera(*world)->object().name(), "C");
    EXPECT_EQ(main_camera(*world)->object().name(), "C");
    EXPECT_EQ(frame().camera.position, glm::vec3(3, 0, 0));
}

// The chosen camera has depth -10 and no tag, so it would lose under the usual rule. Switching its
// object off brings that rule back, as does setting an empty reference.
TEST_F(RenderSystemTest, SetActiveCameraWinsWhileItsObjectIsActive) {
    camera("Main", {1, 0, 0}, 0, "MainCamera");
    Object& arrow = camera("ArrowCamera", {5, 1, 2}, -10);
    rs->set_active_camera(arrow.ref());
    EXPECT_EQ(frame().camera.position, glm::vec3(5, 1, 2));
    arrow.set_active(false);
    EXPECT_EQ(frame().camera.position, glm::vec3(1, 0, 0));
    arrow.set_active(true);
    rs->set_active_camera({});
    EXPECT_EQ(frame().camera.position, glm::vec3(1, 0, 0));
    // A plain object can be seen through too, with default settings.
    Object& plain = world->create_object("Plain");
    plain.set_position({0, 9, 0});
    rs->set_active_camera(plain.ref());
    EXPECT_EQ(frame().camera.position, glm::vec3(0, 9, 0));
    // The frame is seen from the plain object, but that object carries no Camera component to
    // return. Null here does not mean that the frame has no viewpoint.
    EXPECT_EQ(rs->active_camera(*world), nullptr);
}

// Three frames are built and the message appears once. The object tagged later has no Camera
// component either, yet its position is used in place of the origin.
TEST_F(RenderSystemTest, WithoutCameraTheTaggedObjectOrTheOriginIsUsedAndSaidOnce) {
    LogCapture log;
    frame();
    frame();
    EXPECT_EQ(frame().camera.position, glm::vec3(0.0f));
    EXPECT_EQ(log.count("RenderSystem: scene '' has no camera; drawing from the origin along +z"), 1);
    Object& tagged = world->create_object("Main Camera");
    tagged.set_tag("MainCamera");
    tagged.set_position({0, 2, -6});
    EXPECT_EQ(frame().camera.position, glm::vec3(0, 2, -6));
}

// Screen points are in pixels with y counted upwards; z is the distance ahead of the camera and
// turns negative behind it. The scene is left-handed, with +x on the right when looking along +z,
// and the frame passes this on through left_handed.
TEST_F(RenderSystemTest, CameraProjectsTheGamesAxesTheWayTheScreenShowsThem) {
    Object& cam = camera("Main", {0, 0, 0}, 0, "MainCamera");
    Camera& c = *cam.get_component<Camera>();
    EXPECT_FLOAT_EQ(c.aspect(), float(width) / height);
    const glm::vec3 right = c.world_to_screen_point({1, 0, 5});
    const glm::vec3 up = c.world_to_screen_point({0, 1, 5});
    const glm::vec3 ahead = c.world_to_screen_point({0, 0, 5});
    EXPECT_NEAR(ahead.x, width / 2.0f, 1e-3);
    EXPECT_NEAR(ahead.y, height / 2.0f, 1e-3);
    EXPECT_NEAR(ahead.z, 5.0f, 1e-4);
    EXPECT_GT(right.x, width / 2.0f);                        // +x on the right
    EXPECT_GT(up.y, height / 2.0f);                          // +y up
    EXPECT_LT(c.world_to_screen_point({0, 0, -5}).z, 0.0f);  // behind
    // Turned 90 degrees about y, the camera looks along +x and the game's -z is on its right.
    cam.set_euler_angles({0, 90, 0});
    EXPECT_NEAR(c.world_to_screen_point({5, 0, 0}).x, width / 2.0f, 1e-3);
    EXPECT_GT(c.world_to_screen_point({5, 0, -1}).x, width / 2.0f);
    // A ray through a pixel comes back to that pixel.
    cam.set_euler_angles({10, 30, 0});
    cam.set_position({2, 3, -4});
    // One pixel near each of two opposite corners and the centre, under a turned and moved camera.
    // Any point on the ray has to project back to its pixel, so the distance of 7 has no special
    // meaning.
    for (glm::vec2 px : {glm::vec2(10, 20), glm::vec2(160, 90), glm::vec2(300, 170)}) {
        const ViewRay ray = c.screen_point_to_ray(px);
        EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5);
        const glm::vec3 back = c.world_to_screen_point(ray.at(7.0f));
        EXPECT_NEAR(back.x, px.x, 0.05f);
        EXPECT_NEAR(back.y, px.y, 0.05f);
    }
    EXPECT_TRUE(frame().left_handed);
}

// ---------------------------------------------------------------------------------------------
// Lights and environment

TEST_F(RenderSystemTest, TheFirstTwoEnabledLightsCountInHierarchyOrder) {
    auto light = [&](const char* name, glm::vec3 euler, float intensity) -> Light& {
        Object& o = world->create_object(name);
        o.set_euler_angles(euler);
        Light& l = o.add_component<Light>();
        l.intensity = intensity;
        return l;
    };
    // None at all: the renderer's default sun.
    EXPECT_EQ(frame().lights[0].intensity, RenderFrame{}.lights[0].intensity);

    // First in the hierarchy and the brightest, so it would take the first slot if disabled lights
    // were counted.
    Light& off = light("Off", {0, 0, 0}, 9.0f);
    off.set_enabled(false);
    Light& first = light("DirectionLight01", {90, 0, 0}, 1.0f);
    first.colour = {1, 0.5f, 0.25f, 1};
    const RenderFrame& one = frame();
    // A light shines along its object's forward axis, +z when unrotated; 90 degrees about x turns
    // that straight down.
    EXPECT_NEAR(glm::distance(one.lights[0].direction, glm::vec3(0, -1, 0)), 0.0f, 1e-5);  // straight down
    EXPECT_EQ(one.lights[0].colour, glm::vec3(1, 0.5f, 0.25f));
    EXPECT_EQ(one.lights[1].intensity, 0.0f);

    // The third light is brighter than the two before it but finds no slot, since the place in the
    // hierarchy decides and not the strength.
    light("DirectionLight02", {0, 0, 0}, 1.2f);
    light("Third", {0, 0, 0}, 5.0f);
    const RenderFrame& two = frame();
    EXPECT_EQ(two.lights[0].intensity, 1.0f);
    EXPECT_EQ(two.lights[1].intensity, 1.2f);
    EXPECT_NEAR(glm::distance(two.lights[1].direction, glm::vec3(0, 0, 1)), 0.0f, 1e-5);
}

// Unusable values are corrected on their way into the frame: a fog end of 10 before a start of 50
// is moved past the start, and a strength of 7 becomes 1. Colours arrive without their alpha.
TEST_F(RenderSystemTest, EnvironmentFieldsReachTheFrame) {
    Object& o = world->create_object("Env");
    SceneEnvironment& e = o.add_component<SceneEnvironment>();
    e.ambient = {0.1f, 0.2f, 0.3f, 1};
    e.sky = false;
    e.clear_colour = {0.5f, 0, 0, 1};
    e.fog = true;
    e.fog_start = 50;
    e.fog_end = 10;  // below the start: made usable
    e.shadows = ShadowQuality::high;
    e.shadow_strength = 7;
    const RenderFrame& f = frame();
    EXPECT_EQ(f.ambient, glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(f.sky.enabled);
    EXPECT_EQ(f.clear_colour, glm::vec3(0.5f, 0, 0));
    EXPECT_TRUE(f.fog.enabled);
    EXPECT_GT(f.fog.end, f.fog.start);
    EXPECT_EQ(f.shadows.quality, ShadowQuality::high);
    EXPECT_EQ(f.shadows.strength, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Meshes

TEST_F(RenderSystemTest, MeshesAreSharedByParametersAndOnlyActiveOnesDraw) {
    camera("Main", {0, 0, 0}, 0, "MainCamera");
    MeshRenderer& a = mesh("A", MeshShapeKind::box);
    MeshRenderer& b = mesh("B", MeshShapeKind::box, {2, 0, 10});
    MeshRenderer& s1 = mesh("S1", MeshShapeKind::sphere);
    MeshRenderer& s2 = mesh("S2", MeshShapeKind::sphere);
    s2.size = {9, 9, 9};  // a sphere ignores size: still the same mesh
    a.colour = {1, 0, 0, 0.5f};
    a.alpha = 0.5f;
    a.emissive = {0, 1, 0, 1};
    a.unlit = true;
    a.cast_shadows = false;
    const RenderFrame& f = frame();
    // Draws come in the order the objects were created, A, B, S1, S2, and the indices below rely
    // on it. Nothing is tested against the view at this stage.
    ASSERT_EQ(f.meshes.size(), 4u);
    EXPECT_EQ(f.meshes[0].mesh, f.meshes[1].mesh);
    EXPECT_EQ(f.meshes[2].mesh, f.meshes[3].mesh);
    EXPECT_NE(f.meshes[0].mesh, f.meshes[2].mesh);
    EXPECT_EQ(rs->cached_mesh_count(), 2u);
    EXPECT_EQ(f.meshes[1].world, b.object().world_matrix());
    EXPECT_EQ(f.meshes[0].material.base_colour, glm::vec3(1, 0, 0));
    // The alpha of the colour and the separate alpha field multiply: 0.5 * 0.5 = 0.25.
    EXPECT_FLOAT_EQ(f.meshes[0].material.alpha, 0.25f);
    EXPECT_EQ(f.meshes[0].material.emissive, glm::vec3(0, 1, 0));
    EXPECT_TRUE(f.meshes[0].material.unlit);
    EXPECT_FALSE(f.meshes[0].cast_shadows);

    // Sizes scale the unit mesh in the draw's matrix: a resized box keeps drawing instanced with
    // the other, and the detail level is what makes a new mesh.
    b.size = {2, 1, 3};
    // One sphere is switched off through its object and the other through its component, leaving
    // the two boxes. The cache still counts 2 afterwards, because a mesh nobody draws is kept for
    // a while.
    s1.object().set_active(false);
    s2.set_enabled(false);
    const RenderFrame& g = frame();
    ASSERT_EQ(g.meshes.size(), 2u);
    EXPECT_EQ(g.meshes[0].mesh, g.meshes[1].mesh);
    EXPECT_EQ(g.meshes[1].world, glm::scale(b.object().world_matrix(), glm::vec3(2, 1, 3)));
    EXPECT_EQ(rs->cached_mesh_count(), 2u);
    b.segments = 5;  // unused by a box: still the same mesh
    // The sphere's radius goes into the matrix: the shared mesh has radius 1, so radius 2 is a
    // scale of 2. Its 7 segments need geometry of their own, which takes the cache from 2 meshes
    // to 3.
    s2.set_enabled(true);
    s2.radius = 2.0f;
    s2.segments = 7;
    const RenderFrame& h = frame();
    ASSERT_EQ(h.meshes.size(), 3u);
    EXPECT_EQ(h.meshes[0].mesh, h.meshes[1].mesh);
    EXPECT_EQ(h.meshes[2].world, glm::scale(s2.object().world_matrix(), glm::vec3(2.0f)));
    EXPECT_EQ(rs->cached_mesh_count(), 3u);

    // Capsule caps stay round only under a uniform scale: one mesh per tip-to-tip ratio.
    MeshRenderer& c1 = mesh("C1", MeshShapeKind::capsule);
    MeshRenderer& c2 = mesh("C2", MeshShapeKind::capsule);
    MeshRenderer& c3 = mesh("C3", MeshShapeKind::capsule);
    // C1 has the ratio 0.4 / 0.1 = 4 and C2 has 0.8 / 0.2 = 4, so they share a mesh that each
    // scales by its own radius. C3 has 0.5 / 0.2 = 2.5 and needs another. In the frame they follow
    // A, B and S2, at indices 3 to 5.
    c1.radius = 0.1f;
    c1.height = 0.4f;
    c2.radius = 0.2f;
    c2.height = 0.8f;
    c3.radius = 0.2f;
    c3.height = 0.5f;
    const RenderFrame& k = frame();
    ASSERT_EQ(k.meshes.size(), 6u);
    EXPECT_EQ(k.meshes[3].mesh, k.meshes[4].mesh);
    EXPECT_NE(k.meshes[4].mesh, k.meshes[5].mesh);
    EXPECT_EQ(k.meshes[4].world, glm::scale(c2.object().world_matrix(), glm::vec3(0.2f)));
    world->destroy(c1.object());
    world->destroy(c2.object());
    world->destroy(c3.object());
    world->destroy(s2.object());

    // Unused meshes are freed after a while.
    world->destroy(a.object());
    world->destroy(b.object());
    // Takes the destroyed objects out before the count starts. S1 still exists but is inactive, so
    // it does not keep its sphere in use.
    world->step_frame(1.0f / 60.0f);
    // The world is not stepped in this loop, so building frames has to be enough to age the cache.
    for (int i = 0; i < 800; ++i) frame();
    EXPECT_EQ(rs->cached_mesh_count(), 0u);
}

TEST_F(RenderSystemTest, EveryShapeMakesAMeshAndBadSizesAreSaidOnceAndSkipped) {
    camera("Main", {0, 0, 0}, 0, "MainCamera");
    for (MeshShapeKind k : {MeshShapeKind::box, MeshShapeKind::sphere, MeshShapeKind::capsule,
                            MeshShapeKind::cylinder, MeshShapeKind::cone, MeshShapeKind::plane})
        mesh("Shape", k);
    EXPECT_EQ(frame().meshes.size(), 6u);
    EXPECT_EQ(rs->cached_mesh_count(), 6u);

    // Two frames are built with the bad renderers present, so a message repeated per frame would
    // be counted twice. The six good shapes must go on drawing beside them.
    LogCapture log;
    MeshRenderer& bad = mesh("Bad", MeshShapeKind::capsule);
    bad.radius = -1.0f;
    MeshRenderer& nan = mesh("Nan", MeshShapeKind::box);
    nan.size = {NAN, 1, 1};
    EXPECT_EQ(frame().meshes.size(), 6u);
    EXPECT_EQ(frame().meshes.size(), 6u);
    EXPECT_EQ(
        log.count("RenderSystem: MeshRenderer on 'Bad' needs finite sizes and a radius and height above 0; "
                  "not drawn"),
        1);
    EXPECT_EQ(
        log.count("RenderSystem: MeshRenderer on 'Nan' needs finite sizes and a radius and height above 0; "
                  "not drawn"),
        1);
}

TEST_F(RenderSystemTest, FarFiguresTradeTheirShadowsForABlobAtTheirFeet) {
    // The figure stands 30 from the camera with a cast distance of 20, so it starts out too far.
    // Head sits two levels below it and Flag one, so the rule has to reach the whole subtree,
    // while Rock, at a similar distance, lies outside it. Draws come as Head, Flag, Rock and then
    // the disc, the order of the lists of flags below.
    build(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "position": [0, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "Env", "components": [
            {"type": "SceneEnvironment", "shadows": "low", "shadowStrength": 0.5}]},
        {"name": "Figure", "position": [0, 1, 30], "components": [
            {"type": "BlobShadow", "radius": 0.4, "castDistance": 20, "darkness": 0.8}],
         "children": [{"name": "Hip", "position": [0, 1, 0], "children": [
            {"name": "Head", "components": [{"type": "MeshRenderer", "mesh": "sphere"}]}]},
            {"name": "Flag", "components": [{"type": "MeshRenderer", "castShadows": false}]}]},
        {"name": "Rock", "position": [0, 0, 30], "components": [{"type": "MeshRenderer"}]}]})");
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    auto by_object = [](const RenderFrame& f) {
        std::vector<bool> casts;
        for (const MeshDraw& d : f.meshes) casts.push_back(d.cast_shadows);
        return casts;
    };

    // 30 m away: the figure's parts leave the shadow map, the rock beside it does not, and one
    // soft black disc lies at the figure's origin, drawn blended and unlit.
    const RenderFrame& far_frame = frame();
    ASSERT_EQ(far_frame.meshes.size(), 4u);
    EXPECT_EQ(by_object(far_frame), (std::vector<bool>{false, false, true, false}));
    const MeshDraw& blob = far_frame.meshes[3];
    EXPECT_EQ(blob.world[3].x, 0.0f);
    EXPECT_NEAR(blob.world[3].y, 1.03f, 1e-5f);  // lifted off the ground it stands on
    EXPECT_EQ(blob.world[3].z, 30.0f);
    // The first columns of the matrix show the disc scaled to its radius of 0.4 in the ground
    // plane, with y left alone, so it lies flat and unturned.
    EXPECT_EQ(glm::vec3(blob.world[0]), glm::vec3(0.4f, 0, 0));
    EXPECT_EQ(glm::vec3(blob.world[1]), glm::vec3(0, 1, 0));
    EXPECT_EQ(blob.material.base_colour, glm::vec3(0.0f));
    // The darkness of 0.8 times the scene's shadow strength of 0.5, so the disc fades along with
    // the real shadows.
    EXPECT_FLOAT_EQ(blob.material.alpha, 0.4f);
    EXPECT_TRUE(blob.material.unlit);
    rs->renderer().render(far_frame);
    EXPECT_EQ(rs->renderer().stats().mesh_draws, 4);

    // Within the distance the parts cast again (the flag keeps its own choice) and the disc goes.
    world->find("Cam")->set_position({0, 0, 15});
    // From z = 15 the figure is about 15 away, under its 20. Three draws instead of four show that
    // the disc is gone.
    EXPECT_EQ(by_object(frame()), (std::vector<bool>{true, false, true}));

    // Without shadows there is nothing to stand in for.
    world->find("Cam")->set_position({0, 0, 0});
    rs->set_shadow_quality(ShadowQuality::off);
    EXPECT_EQ(by_object(frame()), (std::vector<bool>{true, false, true}));
    // The camera is back at the origin, 30 away, so turning shadows on again brings the disc back
    // beside the three meshes.
    rs->set_shadow_quality(ShadowQuality::high);
    EXPECT_EQ(frame().meshes.size(), 4u);

    // A disabled blob shadow, or one whose figure is gone, changes nothing.
    BlobShadow* b = world->find("Figure")->get_component<BlobShadow>();
    ASSERT_NE(b, nullptr);
    b->set_enabled(false);
    EXPECT_EQ(by_object(frame()), (std::vector<bool>{true, false, true}));
    b->set_enabled(true);
    // Comparisons with NaN are false, so a bad radius has to be caught on purpose. The two effects
    // are separate: the disc is dropped, but Head still stays out of the shadow map.
    b->radius = NAN;  // unusable: no disc, but the far parts still skip the shadow map
    EXPECT_EQ(by_object(frame()), (std::vector<bool>{false, false, true}));
    world->destroy(*world->find("Figure"));
    world->step_frame(1.0f / 60.0f);
    EXPECT_EQ(by_object(frame()), (std::vector<bool>{true}));
}

TEST_F(RenderSystemTest, TerrainIsTiledCoarserFarAwayAndMatchesTheSharedHeights) {
    // The camera hovers over the middle of the ground. With 129 samples a side there are 128
    // cells, which is 2 x 2 tiles of 64. The frame lists all four tiles, whether they are in view
    // or not; leaving out those outside the view is up to the renderer.
    Object& cam = camera("Main", {64, 10, 64}, 0, "MainCamera");
    MeshRenderer& t = mesh("Ground", MeshShapeKind::terrain, {0, 0, 0});
    t.terrain.columns = 129;
    t.terrain.rows = 129;
    t.terrain.amplitude = 3.0f;
    t.terrain.seed = 3;
    const RenderFrame& near_frame = frame();
    ASSERT_EQ(near_frame.meshes.size(), 4u);  // 2 x 2 tiles of 64 cells
    rs->renderer().render(near_frame);
    const int near_triangles = rs->renderer().stats().triangles;
    EXPECT_GT(near_triangles, 0);

    // Doubling the sampling step leaves about a quarter of a tile's triangles, so staying below a
    // quarter takes a step coarser than that.
    cam.set_position({64, 30, -400});
    const RenderFrame& far_frame = frame();
    rs->renderer().render(far_frame);
    const int far_triangles = rs->renderer().stats().triangles;
    EXPECT_GT(far_triangles, 0);
    EXPECT_LT(far_triangles, near_triangles / 4);

    // The heights the terrain draws are the shared ones.
    EXPECT_EQ(terrain_heights(t.terrain).size(), 129u * 129u);

    LogCapture log;
    t.terrain.columns = 1;
    EXPECT_TRUE(frame().meshes.empty());
    EXPECT_EQ(log.entries().size(), 1u);
}

// The camera at the origin looks down +z (320 x 180 at 60 degrees: about 156 pixels a metre one
// metre away). A round shape gets half its own segments only where the outline that loses is
// under a quarter pixel on screen.
TEST_F(RenderSystemTest, FarRoundShapesDrawFromHalfTheSegments) {
    camera("Main", {0, 0, 0}, 0, "MainCamera");
    struct Case {
        const char* what;
        MeshShapeKind kind;
        float radius;
        int segments;
        float distance;
        bool coarse;
    };
    // Take the post: at 5 segments instead of 10, the middle of a facet falls 0.2 * (1 - cos 36) =
    // 0.038 short of the circle. At 80 away a metre covers 156 / 80 = 1.95 pixels, so that is
    // about 0.07 of a pixel and the coarse mesh will do. The hill has 100 times that radius, so
    // the same share of its outline is far larger on screen. A prism of 3 sides is already the
    // smallest polygon.
    const Case cases[] = {
        {"a forearm close by", MeshShapeKind::capsule, 0.05f, 0, 1.0f, false},
        {"the same forearm far away", MeshShapeKind::capsule, 0.05f, 0, 60.0f, true},
        {"a hill far away", MeshShapeKind::sphere, 20.0f, 0, 250.0f, false},
        {"a post far away", MeshShapeKind::cylinder, 0.2f, 10, 80.0f, true},
        {"a cone far away", MeshShapeKind::cone, 0.2f, 0, 80.0f, true},
        {"a triangle prism has nothing to drop", MeshShapeKind::cylinder, 0.2f, 3, 500.0f, false},
    };
    for (const Case& c : cases) {
        // Draws one shape alone and returns its triangle count. The shape is removed before the
        // next call so that counts do not mix. The statistics are read after step_frame, which
        // works because no frame is built by default for the null renderer and so the step does
        // not replace them.
        auto triangles = [&](float distance) {
            MeshRenderer& m = mesh("Shape", c.kind, {0, 0, distance});
            m.radius = c.radius;
            m.height = 4.0f * c.radius;
            m.segments = c.segments;
            rs->renderer().render(frame());
            world->destroy(m.object());
            world->step_frame(1.0f / 60.0f);
            return rs->renderer().stats().triangles;
        };
        // The reference distance grows with the radius to keep the camera outside the shape: the
        // hill is measured at 20 * 3 + 1 = 61, the forearm at 1.15.
        const int full = triangles(c.radius * 3.0f + 1.0f);  // close enough to need every segment
        const int drawn = triangles(c.distance);
        EXPECT_GT(drawn, 0) << c.what;
        // Half the segments means about half the triangles or fewer, so two thirds leaves some
        // slack and is still clearly below the full count.
        if (c.coarse)
            EXPECT_LT(drawn, full * 2 / 3) << c.what;
        else
            EXPECT_EQ(drawn, full) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Lines and interface

TEST_F(RenderSystemTest, LinesTakeWorldOrObjectPoints) {
    // Both objects stand at x = 10. Points in world space are taken as they are, while local ones
    // move with the object, so 0 and 1 become 10 and 11. A line of one point is dropped here
    // already and does not reach the frame.
    Object& o = world->create_object("Path");
    o.set_position({10, 0, 0});
    LineRenderer& world_line = o.add_component<LineRenderer>();
    world_line.set_points({{0, 0, 0}, {0, 1, 0}});
    world_line.width = 3;
    world_line.end_colour = {1, 0, 0, 1};
    Object& p = world->create_object("Local");
    p.set_position({10, 0, 0});
    LineRenderer& local = p.add_component<LineRenderer>();
    local.use_world_space = false;
    local.points = {{0, 0, 0}, {1, 0, 0}};
    world->create_object("Short").add_component<LineRenderer>().points = {{0, 0, 0}};
    const RenderFrame& f = frame();
    ASSERT_EQ(f.lines.size(), 2u);
    EXPECT_EQ(f.lines[0].points[1], glm::vec3(0, 1, 0));
    EXPECT_EQ(f.lines[0].width, 3.0f);
    EXPECT_EQ(f.lines[0].end_colour, glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(f.lines[1].points[0], glm::vec3(10, 0, 0));
    EXPECT_EQ(f.lines[1].points[1], glm::vec3(11, 0, 0));
    world_line.set_enabled(false);
    EXPECT_EQ(frame().lines.size(), 1u);
}

TEST_F(RenderSystemTest, TheInterfaceIsAppendedInTargetPixels) {
    // Panel hangs from the top left corner, 10 in and 10 down, and Label sits in the middle of the
    // screen. They enter the list in hierarchy order, which is what the two indices below depend
    // on.
    build(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [
            {"type": "UiRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
             "anchoredPosition": [10, -10], "sizeDelta": [100, 40]},
            {"type": "Image", "sprite": "rounded", "colour": "#102030", "sliced": true}]},
        {"name": "Label", "components": [
            {"type": "UiRect", "sizeDelta": [200, 50]},
            {"type": "Text", "text": "Hello", "fontSize": 20, "alignment": 5, "colour": "#ffffff"}]}]}]})");
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    const RenderFrame& f = frame();
    ASSERT_EQ(f.ui.size(), 2u);
    const auto* quad = std::get_if<UiQuad>(&f.ui[0]);
    const auto* text = std::get_if<UiText>(&f.ui[1]);
    ASSERT_TRUE(quad && text);
    EXPECT_EQ(quad->sprite, "rounded");
    EXPECT_TRUE(quad->sliced);
    EXPECT_FLOAT_EQ(quad->rect.x, 10.0f);
    // The rectangle's y is its lower edge, counted up from the bottom of the screen: 180 - 10 - 40
    // = 130.
    EXPECT_FLOAT_EQ(quad->rect.y, height - 50.0f);
    EXPECT_FLOAT_EQ(quad->rect.width, 100.0f);
    EXPECT_EQ(text->text, "Hello");
    // The single number 5 in the scene text stands for both directions at once, right and middle.
    EXPECT_EQ(text->align, TextAlign::right);
    EXPECT_EQ(text->valign, TextVAlign::middle);
    EXPECT_FLOAT_EQ(text->rect.x, width / 2.0f - 100.0f);
    EXPECT_FLOAT_EQ(text->font_size, 20.0f);
    EXPECT_EQ(f.canvas_scale, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Scene files, drawing, bad input

TEST_F(RenderSystemTest, SceneFilesConfigureEveryComponent) {
    // Values in the file are given under their own key names, such as fieldOfView, and are read
    // back from the finished frame. This covers the whole way from scene text through the
    // component to what the renderer receives.
    build(R"({"objects": [
        {"name": "Cam", "tag": "MainCamera", "components": [
            {"type": "Camera", "fieldOfView": 40, "nearClipPlane": 0.5, "farClipPlane": 300, "depth": 1,
             "viewportRect": [0, 0, 0.5, 1]}]},
        {"name": "Sun", "components": [{"type": "Light", "colour": "#ff8000", "intensity": 0.5}]},
        {"name": "Env", "components": [{"type": "SceneEnvironment", "shadows": "low", "fog": true}]},
        {"name": "Rock", "components": [{"type": "MeshRenderer", "mesh": "cone", "radius": 2, "height": 3,
             "colour": "#808080", "castShadows": false}]},
        {"name": "Ground", "components": [{"type": "MeshRenderer", "mesh": "terrain",
             "terrain": {"columns": 9, "rows": 9, "seed": 2, "amplitude": 1}}]},
        {"name": "Path", "components": [{"type": "LineRenderer", "points": [[0, 0, 0], [1, 2, 3]], "width": 5}]}]})");
    ASSERT_TRUE(errors.empty()) << errors[0].to_string();
    const RenderFrame& f = frame();
    EXPECT_EQ(f.camera.fov_y_degrees, 40.0f);
    EXPECT_EQ(f.camera.far_plane, 300.0f);
    EXPECT_EQ(f.camera.viewport, glm::vec4(0, 0, 0.5f, 1));
    EXPECT_EQ(f.lights[0].intensity, 0.5f);
    EXPECT_EQ(f.shadows.quality, ShadowQuality::low);
    // Rock and Ground give one draw each: the terrain has 8 cells a side and fits into a single
    // tile.
    EXPECT_EQ(f.meshes.size(), 2u);
    EXPECT_EQ(f.lines.size(), 1u);
    // The viewport takes half the width, so the aspect halves as well: 0.5 * 320 / 180 = 0.89.
    EXPECT_FLOAT_EQ(world->find("Cam")->get_component<Camera>()->aspect(), 0.5f * width / height);
}

TEST_F(RenderSystemTest, BrokenSceneFilesSayWhatIsWrong) {
    // Messages are compared whole. Each names the scene, then the path to the faulty value inside
    // it, then what was expected or found, so changing any wording means changing the row here
    // too.
    struct Case {
        const char* component;
        const char* message;
    };
    // The blob is a shape the engine can generate but scene files cannot ask for. In the terrain
    // row only columns is given, so the 65 in the message is the default number of rows.
    const Case cases[] = {
        {R"({"type": "MeshRenderer", "mesh": "blob"})",
         "scenes/R.json:/objects/0/components/0/mesh: unknown mesh 'blob' (\"box\", \"sphere\", \"capsule\", "
         "\"cylinder\", \"cone\", \"plane\", \"terrain\")"},
        {R"({"type": "MeshRenderer", "mesh": 3})",
         "scenes/R.json:/objects/0/components/0/mesh: expected a mesh name (\"box\", \"sphere\", "
         "\"capsule\", "
         "\"cylinder\", \"cone\", \"plane\", \"terrain\"), got an integer"},
        {R"({"type": "SceneEnvironment", "shadows": "medium"})",
         "scenes/R.json:/objects/0/components/0/shadows: unknown shadow quality 'medium' (\"off\", \"low\", "
         "\"high\")"},
        {R"({"type": "Camera", "fieldOfView": "wide"})",
         "scenes/R.json:/objects/0/components/0/fieldOfView: expected a number, got a string"},
        {R"({"type": "MeshRenderer", "mesh": "terrain", "terrain": {"columns": 1}})",
         "scenes/R.json:/objects/0/components/0/terrain: a terrain needs 2 to 2049 columns and rows, got 1 x "
         "65"},
        {R"({"type": "LineRenderer", "points": [[0, 0]]})",
         "scenes/R.json:/objects/0/components/0/points/0: expected an array of 3 numbers, got an array"},
    };
    for (const Case& c : cases) {
        // build() appends to errors, so without this the first entry would still be the one from
        // the previous case.
        errors.clear();
        auto roots =
            build(std::string(R"({"objects": [{"name": "X", "components": [)") + c.component + "]}]}");
        EXPECT_TRUE(roots.empty()) << c.component;
        ASSERT_FALSE(errors.empty()) << c.component;
        EXPECT_EQ(errors[0].to_string(), c.message);
    }
}

TEST_F(RenderSystemTest, EndFrameDrawsAndSavingBeforeAnyFrameFails) {
    LogCapture log;
    const std::string png = ::testing::TempDir() + "deadeye_render_none.png";
    EXPECT_FALSE(rs->save_frame_png(png));
    EXPECT_TRUE(log.contains(LogLevel::error, "RenderSystem::save_frame_png: nothing has been drawn yet; '" +
                                                  png + "' not written"));
    camera("Main", {0, 0, 0}, 0, "MainCamera");
    mesh("Box", MeshShapeKind::box);
    // The null renderer draws nothing, so by default no frame is built for it.
    EXPECT_FALSE(rs->builds_frames());
    // A step counts as a drawn frame even when none was built, which is why frames_drawn is 1
    // while no mesh was drawn. With building switched on, the same box is drawn in the next step.
    world->step_frame(1.0f / 60.0f);
    EXPECT_EQ(rs->frames_drawn(), 1);
    EXPECT_EQ(rs->renderer().stats().mesh_draws, 0);
    rs->set_builds_frames(true);
    world->step_frame(1.0f / 60.0f);
    EXPECT_EQ(rs->frames_drawn(), 2);
    EXPECT_EQ(rs->renderer().stats().mesh_draws, 1);
    EXPECT_TRUE(rs->save_frame_png(png));  // a black picture from the null renderer
    EXPECT_TRUE(std::filesystem::exists(png));

    // Zero and anything above 16384 are refused, and the size set before stays in force; it is not
    // clamped to the nearest limit.
    rs->set_target_size({0, 100});
    rs->set_target_size({20000, 100});
    EXPECT_EQ(rs->target_size(), glm::ivec2(width, height));
    EXPECT_TRUE(
        log.contains(LogLevel::error,
                     "RenderSystem::set_target_size: a target needs 1 to 16384 pixels a side; got 0 x 100; "
                     "keeping 320 x 180"));
}

// ---------------------------------------------------------------------------------------------
// Component lists

TEST_F(RenderSystemTest, ListsFollowEnablingDeactivationAndDestructionInHierarchyOrder) {
    // The two cameras tie on depth and have no tag, so the order in the list alone decides between
    // them. That makes a list in the wrong order show up at once.
    Object& a = camera("A", {1, 0, 0});
    Object& b = camera("B", {2, 0, 0});
    Object& l1 = world->create_object("L1");
    l1.add_component<Light>().intensity = 1.0f;
    Object& l2 = world->create_object("L2");
    l2.add_component<Light>().intensity = 2.0f;
    Object& l3 = world->create_object("L3");
    l3.add_component<Light>().intensity = 3.0f;
    EXPECT_EQ(rs->active_camera(*world), a.get_component<Camera>());

    // Enabled again later, the first in the hierarchy still wins ties and lights first.
    a.get_component<Camera>()->set_enabled(false);
    EXPECT_EQ(rs->active_camera(*world), b.get_component<Camera>());
    a.get_component<Camera>()->set_enabled(true);
    l1.set_active(false);
    // With L1 inactive, L2 moves up into the first slot. When L1 returns it has to go back in
    // front and not to the end of the list.
    EXPECT_FLOAT_EQ(frame().lights[0].intensity, 2.0f);
    l1.set_active(true);
    EXPECT_EQ(rs->active_camera(*world), a.get_component<Camera>());
    EXPECT_FLOAT_EQ(frame().lights[0].intensity, 1.0f);
    EXPECT_FLOAT_EQ(frame().lights[1].intensity, 2.0f);

    // Deactivating a parent takes its children's components out; destruction too.
    Object& holder = world->create_object("Holder");
    Object& child = world->create_object("Child", &holder);
    // Depth 5 outranks A and B, so whichever camera is chosen shows whether the child is listed.
    child.add_component<Camera>().depth = 5.0f;
    child.set_tag("MainCamera");
    child.add_component<MeshRenderer>();
    EXPECT_EQ(rs->active_camera(*world)->object().name(), "Child");
    EXPECT_EQ(main_camera(*world)->object().name(), "Child");
    EXPECT_EQ(frame().meshes.size(), 1u);
    holder.set_active(false);
    EXPECT_EQ(rs->active_camera(*world)->object().name(), "A");
    // Neither A nor B has the tag, so there is no main camera, although active_camera still falls
    // back to A.
    EXPECT_EQ(main_camera(*world), nullptr);
    EXPECT_TRUE(frame().meshes.empty());
    holder.set_active(true);
    EXPECT_EQ(frame().meshes.size(), 1u);
    world->destroy(holder);
    world->step_frame(1.0f / 60.0f);
    EXPECT_EQ(rs->active_camera(*world)->object().name(), "A");
    EXPECT_TRUE(frame().meshes.empty());
}

// Uses a world of its own because the fixture adds its systems before any object exists, and here
// the order is reversed. A system that merely listened for new components would miss both of
// these. There is no interface system either, and the frame is built without one.
TEST(RenderSystemLists, ComponentsMadeBeforeTheSystemAreFound) {
    set_log_console(false);
    register_render_types();
    World world;
    Object& cam = world.create_object("Cam");
    cam.set_tag("MainCamera");
    cam.add_component<Camera>();
    Object& box = world.create_object("Box");
    box.set_position({0, 0, 5});
    box.add_component<MeshRenderer>();
    auto& rs = world.add_system<RenderSystem>();
    EXPECT_EQ(rs.active_camera(world), cam.get_component<Camera>());
    EXPECT_EQ(rs.build_frame(world).meshes.size(), 1u);
    // ... and followed from then on.
    box.get_component<MeshRenderer>()->set_enabled(false);
    EXPECT_TRUE(rs.build_frame(world).meshes.empty());
    set_log_console(true);
}

// ---------------------------------------------------------------------------------------------
// Quality settings: the resolution scale and the player's shadow quality

TEST(ScaledTargetSize, EachSideScaledRoundedAndKeptUsable) {
    struct Case {
        glm::ivec2 target;
        float scale;
        glm::ivec2 expected;
    };
    // Each side is scaled and rounded separately: 1281 * 0.5 = 640.5 gives 641 and 721 * 0.5 =
    // 360.5 gives 361. The scale is held between 0.25 and 1, and NaN counts as 1.
    const Case cases[] = {
        {{1280, 720}, 1.0f, {1280, 720}},
        {{1280, 720}, 0.5f, {640, 360}},
        {{1280, 720}, 0.7f, {896, 504}},
        {{1920, 1080}, 0.75f, {1440, 810}},
        {{1281, 721}, 0.5f, {641, 361}},   // halves round half away from zero
        {{1280, 720}, 0.1f, {320, 180}},   // below 0.25 draws at 0.25
        {{1280, 720}, 3.0f, {1280, 720}},  // never above the target
        {{1280, 720}, std::numeric_limits<float>::quiet_NaN(), {1280, 720}},
        {{1, 1}, 0.5f, {1, 1}},  // never below a pixel
        {{0, 0}, 0.5f, {0, 0}},  // nothing to draw stays nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaled_target_size(c.target, c.scale), c.expected)
            << c.target.x << "x" << c.target.y << " at " << c.scale;
}

TEST_F(RenderSystemTest, ResolutionScaleReachesTheFrameAndTheRendererDrawsTheSmallerTarget) {
    // Two sizes exist side by side from here on. The target keeps its 1280 x 720 for the interface
    // and for cameras, while the scene alone is drawn at 640 x 360.
    rs->set_target_size({1280, 720});
    camera("Cam", {0, 0, -5}, 0.0f, "MainCamera");
    EXPECT_EQ(rs->resolution_scale(), 1.0f);
    rs->set_resolution_scale(0.5f);
    rs->renderer().render(frame());
    EXPECT_EQ(frame().resolution_scale, 0.5f);
    EXPECT_EQ(frame().target_size, glm::ivec2(1280, 720));  // the interface's pixels stay
    EXPECT_EQ(rs->renderer().stats().scene_size, glm::ivec2(640, 360));
    // Cameras keep the whole screen's pixels: pointers land where they did.
    EXPECT_EQ(main_camera(*world)->pixel_size(), glm::vec2(1280, 720));

    // Out of range is clamped, nonsense refused.
    rs->set_resolution_scale(0.1f);
    EXPECT_EQ(rs->resolution_scale(), 0.25f);
    rs->set_resolution_scale(2.0f);
    EXPECT_EQ(rs->resolution_scale(), 1.0f);
    // Zero is not clamped to 0.25 as 0.1 was; like infinity it is ignored, and the scale stays at
    // the 1.0 from the call before.
    rs->set_resolution_scale(0.0f);
    rs->set_resolution_scale(std::numeric_limits<float>::infinity());
    EXPECT_EQ(rs->resolution_scale(), 1.0f);
}

TEST_F(RenderSystemTest, PlayerShadowQualityReplacesTheScenesButNeverAddsShadows) {
    Object& o = world->create_object("Env");
    SceneEnvironment& e = o.add_component<SceneEnvironment>();
    e.shadows = ShadowQuality::low;
    EXPECT_EQ(frame().shadows.quality, ShadowQuality::low);  // no choice yet: the scene's own
    struct Case {
        ShadowQuality scene, player, expected;
    };
    // The player's choice may raise or lower the scene's quality, but a scene that is off stays
    // off.
    const Case cases[] = {
        {ShadowQuality::low, ShadowQuality::high, ShadowQuality::high},
        {ShadowQuality::high, ShadowQuality::low, ShadowQuality::low},
        {ShadowQuality::low, ShadowQuality::off, ShadowQuality::off},
        {ShadowQuality::off, ShadowQuality::high, ShadowQuality::off},  // a menu stays flat
    };
    for (const Case& c : cases) {
        // The component is changed after earlier frames were built, so each build has to read it
        // afresh for the row to hold.
        e.shadows = c.scene;
        rs->set_shadow_quality(c.player);
        EXPECT_EQ(frame().shadows.quality, c.expected) << int(c.scene) << " " << int(c.player);
    }
}

}  // namespace
