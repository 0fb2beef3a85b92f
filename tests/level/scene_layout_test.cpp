// The in-level scene as the level code relies on it: every named object, every waypoint set with
// enough spawn points on the walkable mesh and reachable within its set, the sets' distances
// from their mission's archer, raised sets on rock, scenery names, and the mission objects.
#include <gtest/gtest.h>

#include <map>

#include "selection/LevelsManager.h"
#include "tests/level/level_world.h"

namespace {

using level_test::LevelWorld;

// Shares one world, started at mission 1, level 1, between the tests of the suite, so the scene is
// loaded once. The tests read the scene and leave it unchanged; one that moved or renamed an
// object would affect those after it.
struct Layout : ::testing::Test {
    static void SetUpTestSuite() {
        lw = new LevelWorld();
        ASSERT_TRUE(lw->start(1, 1));
    }
    static void TearDownTestSuite() {
        delete lw;
        lw = nullptr;
    }
    static LevelWorld* lw;
};
LevelWorld* Layout::lw = nullptr;

/// Highest spawn point number the catalogue uses, by set name.
std::map<std::string, int> spawn_points_needed() {
    // Splits each catalogue code into way and spawn point: 11201 / 100 = 112 names the set and
    // 11201 % 100 = 1 is the point's number, counted from 1. A set seen for the first time starts
    // at 0 in the map and then keeps its largest number.
    std::map<std::string, int> need;
    // Catalogue entries are numbered from 1 to kCatalogueSize inclusive; entry 0 is not read.
    for (int k = 1; k <= GlobalData::kCatalogueSize; ++k) {
        const int code = GlobalData::ZombieData[k];
        const std::string name = GlobalData::GetWayName(code / 100);
        need[name] = std::max(need[name], code % 100);
    }
    return need;
}

TEST(LayoutFiles, SceneAndTemplatesLoadWithoutAProblem) {
    // No LevelWorld is created here, so the types are registered directly before the files are
    // checked.
    level_test::register_all_types_once();
    engine::ContentLibrary& library = level_test::shared_library();
    for (const char* file :
         {"scenes/Scene_VovevuzAzaz_Empty.json", "templates/Zombie01.json", "templates/Zombie03.json",
          "templates/sd_Archer.json", "templates/AudioSources.json", "templates/LevelContent01.json"}) {
        SCOPED_TRACE(file);
        // Adds a failure per problem, so one run lists them all.
        for (const auto& e : library.check_file(file)) ADD_FAILURE() << e.to_string();
    }
}

TEST_F(Layout, EveryNamedObjectIsThere) {
    const char* names[] = {"NextButton",
                           "BackButton",
                           "LevelTitle",
                           "MissionTitle",
                           "myTextLevel",
                           "myZombieCount",
                           "myZombieKilled",
                           "myArrow",
                           "myTimePass",
                           "sd_Archer",
                           "DirectionLight01",
                           "DirectionLight02",
                           "Archery_init_Position01",
                           "Archery_init_Position02",
                           "Archery_init_Position03",
                           "PausePanel",
                           "BypassLevel",
                           "MusicVolumeSlider",
                           "OutOfArrowPanel",
                           "GetArrow",
                           "GetRewardPanel",
                           "ButtonPressedEffect",
                           "BlackArea",
                           "ReportData",
                           "WinDialogTitle",
                           "HeadAndNeck",
                           "BodyAndLegs",
                           "ArmsAndFeet",
                           "theScore",
                           "Music",
                           "SoundEffect",
                           "FirstStarFading",
                           "SecondStarFading",
                           "ThirdStarFading",
                           "ArrowHere",
                           "PredictHit",
                           "Report",
                           "ProgressBarUI15",
                           "BigAimButton",
                           "JoystickBackground",
                           "JoystickCnob",
                           "Score02",
                           "Score04",
                           "Score06",
                           "Score08",
                           "Score10",
                           "Cylinder1",
                           "Cylinder2",
                           "Cylinder3",
                           "Cylinder4",
                           "Cylinder5"};
    // EXPECT rather than ASSERT, so one run reports all absent names.
    for (const char* n : names) EXPECT_NE(lw->find(n), nullptr) << n;
    // Mission 4's twelve stands, numbered without a leading zero, unlike the Archery_init_Position
    // stands of the other missions.
    for (int k = 1; k <= 12; ++k)
        EXPECT_NE(lw->find(("ArcheryPosition" + std::to_string(k)).c_str()), nullptr) << k;
    // Arrow and track ball anchors and labels the archer reads by child position.
    EXPECT_NE(lw->find("PredictHit")->child(1)->get_component<engine::Text>(), nullptr);
    EXPECT_NE(lw->find("Report")->child(0)->get_component<engine::Text>(), nullptr);
    EXPECT_NE(lw->find("Report")->child(1)->get_component<engine::Text>(), nullptr);
    EXPECT_NE(lw->find("ProgressBarUI15")->child(1)->get_component<engine::ProgressBar>(), nullptr);
    EXPECT_EQ(lw->find("PredictHit")->parent(), lw->find("Report")->parent());
    EXPECT_NE(lw->find("BypassLevel")->child(0)->get_component<engine::Text>(), nullptr);
    EXPECT_NE(lw->find("GetArrow")->child(0)->get_component<engine::Text>(), nullptr);
    engine::Object* archer = lw->find("sd_Archer");
    EXPECT_NE(archer->get_component<engine::NavAgent>(), nullptr);
    EXPECT_NE(archer->get_component<engine::Body>(), nullptr);
}

TEST_F(Layout, SceneryOfEveryKindArrowsStickIn) {
    std::map<std::string, int> kinds;
    // Walks the whole object tree with an explicit stack, since scenery can sit at various depths.
    // The visiting order does not matter for counting.
    std::vector<engine::Object*> stack(lw->world->roots().begin(), lw->world->roots().end());
    while (!stack.empty()) {
        engine::Object* o = stack.back();
        stack.pop_back();
        for (engine::Object* c : o->children()) stack.push_back(c);
        // Five characters are enough to tell the kinds apart, which is why the list below has the
        // cut form Cactu. A shorter name is kept whole by substr.
        const std::string prefix = o->name().substr(0, 5);
        // Objects without a collider do not count, because an arrow needs something to hit.
        if (o->get_component<engine::Collider>()) ++kinds[prefix];
    }
    for (const char* p : {"Patch", "Mount", "Stone", "Cactu"}) EXPECT_GT(kinds[p], 0) << p;
}

TEST_F(Layout, EveryWaypointSetHasItsSpawnPointsOnTheMeshAndReachable) {
    const engine::NavMesh& mesh = lw->world->get_system<engine::NavigationSystem>()->mesh();
    ASSERT_FALSE(mesh.empty());
    for (const auto& [name, needed] : spawn_points_needed()) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(name.empty());
        engine::Object* set = lw->find(name.c_str());
        ASSERT_NE(set, nullptr);
        // Spawn point n is child n - 1, so a set needs at least as many children as its highest
        // number.
        ASSERT_GE(set->child_count(), needed);
        const glm::vec3 first = set->child(0)->position();
        for (engine::Object* w : set->children()) {
            const glm::vec3 p = w->position();
            // The search reaches 0.3 along the ground and 0.6 in height, so a waypoint further
            // than that from the mesh finds nothing and fails.
            auto on = mesh.closest_point(p, {0.3f, 0.6f, 0.3f});
            ASSERT_TRUE(on.has_value()) << w->name() << " is off the walkable mesh";
            // Each path starts at the first waypoint, which ties the set together through that
            // point. The status must be complete: a partial path would mean a zombie stops short.
            const engine::NavPath path = mesh.find_path(first, p);
            EXPECT_EQ(path.status, engine::NavPathStatus::complete) << w->name();
        }
    }
}

TEST_F(Layout, NearMiddleAndFarReadSoFromTheFirstMissionsArcher) {
    const glm::vec3 archer = lw->find("Archery_init_Position01")->position();
    const struct {
        const char* kind;
        float min, max;  // scene units: praise changes at 24 and 40
    } kinds[] = {{"Near", 0.0f, 24.0f}, {"Middle", 24.0f, 40.0f}, {"Far", 40.0f, 1000.0f}};
    for (const auto& k : kinds)
        for (int i = 1; i <= 4; ++i) {
            const std::string name = std::string("Waypoints_") + k.kind + "_" + std::to_string(i);
            for (engine::Object* w : lw->find(name.c_str())->children()) {
                const glm::vec3 p = w->position();
                // Ground distance, as height would push raised waypoints outward. The bounds are
                // strict, so a waypoint at exactly 24 fits neither Near nor Middle.
                const float d = std::hypot(p.x - archer.x, p.z - archer.z);
                EXPECT_GT(d, k.min) << w->name();
                EXPECT_LT(d, k.max) << w->name();
            }
        }
}

TEST_F(Layout, RaisedSetsStandOnRockAndTheOthersOnTheGround) {
    int raised_sets = 0;
    for (const auto& [name, needed] : spawn_points_needed()) {
        engine::Object* set = lw->find(name.c_str());
        // The first waypoint stands for its set and the rest must agree. The spawn height picks
        // the zombie template, so a set with both heights would send one template to the other's
        // ground.
        const bool raised = set->child(0)->position().y >= 3.0f;
        // true adds 1, so this counts sets, not waypoints.
        raised_sets += raised;
        for (engine::Object* w : set->children()) EXPECT_EQ(w->position().y >= 3.0f, raised) << w->name();
    }
    EXPECT_GE(raised_sets, 3);
}

TEST_F(Layout, FourMissionsOfFiftyLevelsBuiltInPlace) {
    auto missions = lw->world->find_all_with_tag("Mission");
    ASSERT_EQ(missions.size(), 4u);
    for (int m = 1; m <= 4; ++m) {
        engine::Object* o = lw->find(("Mission-0" + std::to_string(m)).c_str());
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->tag(), "Mission");
        // The ID is taken from the digits of the object's name, so Mission-03 must carry 3.
        EXPECT_EQ(o->get_component<Mission>()->ID, m);
        auto* levels = o->get_component<LevelsManager>();
        ASSERT_NE(levels, nullptr);
        EXPECT_EQ(levels->contentType, ContentType::SCENE_OBJECT);
        ASSERT_EQ(levels->levels.size(), 50u);
        // Covers 4 x 50 = 200 levels: the content name of each must be a template the library
        // knows.
        for (const Level& l : levels->levels)
            EXPECT_TRUE(level_test::shared_library().has_template(l.levelContent.name));
    }
}

}  // namespace
