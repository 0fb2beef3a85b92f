/*
 * Tests the level list screen and the Saver that records a played level, using real scenes and the
 * settings database. Stored keys decide which buttons open. A click on a level button puts its
 * world and level into the shared gm_GameManager, and the Saver in the level's scene takes them
 * from there, then writes the next unlock and the best score under keys such as Level1_2 and
 * Level1_2_score. The list reads those keys when it is next built. Keys must therefore be preset
 * before the list scene is loaded, and a changed scene file needs a new ContentLibrary.
 */
#include "engine/ui/ui.h"
#include "progress/LevelButton.h"
#include "progress/LevelManager.h"
#include "progress/Saver.h"
#include "progress/WorldButton.h"
#include "progress/gm_GameManager.h"
#include "progress_fixture.h"

namespace progress_test {
namespace {

using Keys = std::map<std::string, long long>;
constexpr float kFrame = 1.0f / 60;

// World 1: level 1 open with its own picture, level 2 locked with a picture, level 3 locked
// without one. World 2: two locked levels.
const char* const kWorlds = R"([
  {"worldName": "Forest", "Spacer": "Canvas/W1", "LevelList": [
    {"LevelName": "a", "LevelText": "a", "UnLocked": 1, "IsInteractable": true, "LevelSprite": "open1"},
    {"UnLocked": 0, "IsInteractable": false, "LevelSprite": "open2"},
    {"UnLocked": 0}]},
  {"worldName": "Cave", "Spacer": "Canvas/W2", "LevelList": [
    {"UnLocked": 0, "LevelSprite": "open4"}, {"UnLocked": 0}]}])";

// Adds the button templates, a playable scene and the default two-world list to the temporary
// content folder. Tests that need another list call list_scene again, which overwrites the scene
// file.
struct SaveSlots : ProgressFixture {
    void SetUp() override {
        // The base goes first, because it sets the content path and creates the world that the
        // rest of this method uses.
        ProgressFixture::SetUp();
        engine::register_ui_types();
        // Drops the shared manager, so a world or level chosen in an earlier test cannot decide
        // what this one shows.
        gm_GameManager::Instance.reset();
        // The stars start inactive, so an active one was switched on by the code under test. A
        // click calls PushData on the button's own object.
        write("templates/LevelButton.json", R"({"name": "LevelButton",
          "components": [{"type": "UiRect"}, {"type": "Image"},
            {"type": "Button", "onClick": [{"target": ".", "operation": "PushData"}]},
            {"type": "LevelButton", "LevelText": "Label", "LevelImage": ".",
             "Star1": "Star1", "Star2": "Star2", "Star3": "Star3"}],
          "children": [{"name": "Label", "components": [{"type": "UiRect"}, {"type": "Text"}]},
            {"name": "Star1", "active": false}, {"name": "Star2", "active": false},
            {"name": "Star3", "active": false}]})");
        // Unlike the level button, this template lists no onClick operation, so the world switch
        // has to be attached at run time.
        write("templates/WorldButton.json", R"({"name": "WorldButton",
          "components": [{"type": "UiRect"}, {"type": "Image"}, {"type": "Button"},
            {"type": "WorldButton", "WorldText": "Label"}],
          "children": [{"name": "Label", "components": [{"type": "UiRect"}, {"type": "Text"}]}]})");
        // This is the only level scene written here, so Level1_1 is the only level button whose
        // click can be followed into its scene.
        write("scenes/Level1_1.json",
              R"({"objects": [{"name": "Play", "components": [{"type": "Saver"}]}]})");
        list_scene(kWorlds, "");
    }

    /// The list screen with these worlds and extra LevelManager fields (",\"curLevel\": 3").
    void list_scene(const std::string& worlds, const std::string& extra) {
        // The extra text lands directly after the WorldList value, so it has to begin with a comma
        // or be empty.
        write("scenes/LevelManager.json", R"({"objects": [
          {"name": "GameManager", "components": [{"type": "gm_GameManager"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Worlds", "components": [{"type": "UiRect"}]},
            {"name": "W1", "components": [{"type": "UiRect"}, {"type": "GridLayout"}]},
            {"name": "W2", "components": [{"type": "UiRect"}, {"type": "GridLayout"}]}]},
          {"name": "List", "components": [{"type": "LevelManager", "levelButton": "LevelButton",
            "worldButton": "WorldButton", "worldSpacer": "Canvas/Worlds", "LockedSprite": "locked",
            "WorldList": )" + worlds + extra + "}]}]}");
        library = std::make_unique<engine::ContentLibrary>(content);
        // The assignment above destroyed the previous library, so the world must be given the new
        // pointer before it loads anything.
        world->set_content(library.get());
    }

    // Stores the keys through the same shared store the screen uses and flushes them, so they are
    // also in the file that stored_ints reads.
    void preset(const Keys& keys) {
        engine::SettingsStore& store = engine::shared_settings();
        for (const auto& [k, v] : keys) store.set_int(k, static_cast<int>(v));
        ASSERT_TRUE(store.flush());
    }
    /// Loads the list screen and runs its first frame.
    void open_list() {
        ASSERT_TRUE(world->load_scene("LevelManager"));
        world->step_frame(kFrame);
    }
    // Takes a path below Canvas, so "W1/Level1_3" is the third level of the first world. The list
    // scene must be loaded.
    engine::Object* button(const std::string& path) { return world->find("Canvas")->find_child(path); }
};

// ---------------------------------------------------------------------------------------------
// The list screen

struct ButtonState {
    const char* path;
    bool interactable;
    int unlocked;
    // Name of the picture shown: the level's own, or "locked", which an open level without a
    // picture also gets.
    const char* sprite;
    int stars;  ///< Star1..Star3 objects active
};

struct ListCase {
    const char* name;
    Keys stored;
    // Only the buttons that matter to the case; the others go unchecked.
    std::vector<ButtonState> buttons;
    Keys keysAfter;  ///< these keys hold these values afterwards (others may exist)
};

// GoogleTest finds this overload by argument type and prints the case name in failures instead of
// raw bytes.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The star row fixes the limits: 4999 gives no star, 5000 one, 10000 two and 20000 three. A stored
// 1 opens a level that is configured as locked, while a stored 2 does not. A level configured as
// open shows open even over a stored 0, and that 0 stays in the store. A score also opens the
// following level: with Level1_2_score at 50 and no key for Level1_3, the third level opens and
// its key becomes 1.
const ListCase kListCases[] = {
    {"FirstVisitWritesTheConfiguredLocks",
     {},
     {{"W1/Level1_1", true, 1, "open1", 0}, {"W1/Level1_2", false, 0, "locked", 0}},
     {{"Level1_1", 1}, {"Level1_2", 0}, {"Level1_3", 0}, {"Level2_1", 0}, {"Level2_2", 0}}},
    {"ConfiguredOpenStaysOpenWhateverIsStored",
     {{"Level1_1", 0}},
     {{"W1/Level1_1", true, 1, "open1", 0}},
     {{"Level1_1", 0}}},
    {"StoredOneOpensALockedLevel",
     {{"Level1_1", 1}, {"Level1_2", 1}},
     {{"W1/Level1_2", true, 1, "open2", 0}, {"W1/Level1_3", false, 0, "locked", 0}},
     {}},
    {"OpenLevelWithoutPictureShowsTheLockedOne",
     {{"Level1_1", 1}, {"Level1_3", 1}},
     {{"W1/Level1_3", true, 1, "locked", 0}},
     {}},
    {"StoredValueOtherThanOneKeepsTheConfiguredLock",
     {{"Level1_1", 1}, {"Level2_1", 2}},
     {{"W2/Level2_1", false, 0, "locked", 0}},
     {}},
    {"StarThresholdsAreInclusive",
     {{"Level1_1", 1},
      {"Level1_1_score", 10000},
      {"Level1_2_score", 4999},
      {"Level1_3_score", 5000},
      {"Level2_1_score", 20000},
      {"Level2_2", 1}},
     {{"W1/Level1_1", true, 1, "open1", 2},
      {"W1/Level1_2", true, 1, "open2", 0},  // opened by the score of level 1
      {"W1/Level1_3", true, 1, "locked", 1},
      {"W2/Level2_1", true, 1, "open4", 3}},
     {{"Level1_2", 1}, {"Level1_3", 1}, {"Level2_1", 1}}},
    {"LevelAddedAfterTheOneBeforeWasFinishedOpens",
     {{"Level1_1", 1}, {"Level1_2", 1}, {"Level1_2_score", 50}},
     {{"W1/Level1_3", true, 1, "locked", 0}},
     {{"Level1_3", 1}}},
    {"FirstLevelIsComparedWithItsOwnScore",
     {{"Level1_1_score", 10}},
     {{"W1/Level1_1", true, 1, "open1", 0}},
     {{"Level1_1", 1}}},
};

// SaveSlots already derives from testing::Test, so only the parameter interface is added.
struct ListScreen : SaveSlots, ::testing::WithParamInterface<ListCase> {};

TEST_P(ListScreen, ShowsLocksPicturesAndStars) {
    const ListCase& c = GetParam();
    // Has to precede open_list, since the locks and stars are worked out while the list is being
    // built.
    preset(c.stored);
    open_list();
    for (const ButtonState& b : c.buttons) {
        SCOPED_TRACE(b.path);
        engine::Object* o = button(b.path);
        ASSERT_NE(o, nullptr);
        auto* lb = o->get_component<LevelButton>();
        EXPECT_EQ(o->get_component<engine::Button>()->interactable, b.interactable);
        EXPECT_EQ(lb->unlocked, b.unlocked);
        EXPECT_EQ(lb->LevelImage->sprite.name, b.sprite);
        const int stars =
            int(lb->Star1->active_self()) + int(lb->Star2->active_self()) + int(lb->Star3->active_self());
        EXPECT_EQ(stars, b.stars);
        // The count alone would accept any star, so these checks make sure they fill from Star1
        // upwards.
        if (b.stars >= 1) {
            EXPECT_TRUE(lb->Star1->active_self());
        }
        if (b.stars >= 2) {
            EXPECT_TRUE(lb->Star2->active_self());
        }
    }
    // Reads the database file over a separate connection, so the values must have been written out
    // and not merely held in the store's memory.
    const Keys stored = stored_ints(settings_db());
    for (const auto& [key, value] : c.keysAfter) {
        // Checked first because at() throws for a missing key; the assertion reports which key it
        // was.
        ASSERT_TRUE(stored.count(key)) << key;
        EXPECT_EQ(stored.at(key), value) << key;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, ListScreen, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SaveSlots, ButtonsAreNumberedNamedAndPlacedPerWorld) {
    open_list();
    // Label numbers restart in each world: the first level of world 2 shows "1" although its
    // object is named Level2_1.
    const struct {
        const char* path;
        const char* text;
        int world, level;
    } expected[] = {{"W1/Level1_1", "1", 1, 1},
                    {"W1/Level1_3", "3", 1, 3},
                    {"W2/Level2_1", "1", 2, 1},
                    {"W2/Level2_2", "2", 2, 2}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.path);
        engine::Object* o = button(e.path);
        ASSERT_NE(o, nullptr);
        auto* lb = o->get_component<LevelButton>();
        EXPECT_EQ(lb->LevelText->text, e.text);
        EXPECT_EQ(lb->myWorld, e.world);
        EXPECT_EQ(lb->myLevel, e.level);
    }
    engine::Object* worlds = button("Worlds");
    ASSERT_EQ(worlds->child_count(), 2);
    // The label is built from the world's position; the configured names Forest and Cave do not
    // appear.
    EXPECT_EQ(worlds->child(0)->get_component<WorldButton>()->WorldText->text, "World 1");
    EXPECT_EQ(worlds->child(1)->get_component<WorldButton>()->WorldText->text, "World 2");
    // Holds the level count of each world in order, which the Saver cases below rely on to find
    // the last level.
    EXPECT_EQ(gm_GameManager::Instance->worldsAndLevels, (std::vector<int>{3, 2}));

    // Nothing played yet: the first world shows; a world button switches.
    EXPECT_TRUE(button("W1")->active_self());
    EXPECT_FALSE(button("W2")->active_self());
    // The switch is expected at once, without stepping a frame.
    worlds->child(1)->get_component<engine::Button>()->click();
    EXPECT_FALSE(button("W1")->active_self());
    EXPECT_TRUE(button("W2")->active_self());
}

TEST_F(SaveSlots, ALevelButtonRemembersItsLevelAndOpensItsScene) {
    open_list();
    button("W1/Level1_1")->get_component<engine::Button>()->click();
    EXPECT_EQ(gm_GameManager::Instance->loadedWorld, 1);
    EXPECT_EQ(gm_GameManager::Instance->loadedLevel, 1);
    // The click only requests the scene; it is checked once a frame has run.
    world->step_frame(kFrame);
    EXPECT_EQ(world->active_scene_name(), "Level1_1");
    auto* saver = world->find("Play")->get_component<Saver>();
    EXPECT_EQ(saver->curWorld, 1);
    EXPECT_EQ(saver->curLevel, 1);

    // Back on the list, the played world shows and the manager is still the first one.
    gm_GameManager* gm = gm_GameManager::Instance.get();
    // World 2 is set by hand because world 1 is also the default, so showing it would not prove
    // that the manager was consulted.
    gm->loadedWorld = 2;
    saver->BackToLevelSelect();
    // Two frames leave room for the scene change and then for the list to build its buttons.
    world->step_frame(kFrame);
    world->step_frame(kFrame);
    EXPECT_EQ(world->active_scene_name(), "LevelManager");
    EXPECT_EQ(gm_GameManager::Instance.get(), gm);
    // The list scene brings its own manager object, so returning to it creates a second one, and
    // only the earlier one may remain.
    EXPECT_EQ(world->find_components<gm_GameManager>().size(), 1u);
    EXPECT_FALSE(button("W1")->active_self());
    EXPECT_TRUE(button("W2")->active_self());
}

// With two worlds, a remembered world of 5 matches none, so the list falls back to the first.
TEST_F(SaveSlots, AChoiceBeyondTheWorldsShowsTheFirst) {
    open_list();
    gm_GameManager::Instance->loadedWorld = 5;
    world->load_scene("LevelManager");
    world->step_frame(kFrame);
    EXPECT_TRUE(button("W1")->active_self());
    EXPECT_FALSE(button("W2")->active_self());
}

TEST_F(SaveSlots, ASingleWorldHasNoWorldButtonAndCountsFromCurLevel) {
    // Numbering starts at curLevel, so the two configured levels become Level1_3 and Level1_4
    // instead of Level1_1 and Level1_2.
    list_scene(R"([{"Spacer": "Canvas/W1", "LevelList": [{"UnLocked": 1}, {"UnLocked": 0}]}])",
               R"(, "curLevel": 3)");
    open_list();
    EXPECT_EQ(button("Worlds")->child_count(), 0);
    EXPECT_NE(button("W1/Level1_3"), nullptr);
    EXPECT_EQ(button("W1/Level1_4")->get_component<LevelButton>()->LevelText->text, "4");
    EXPECT_TRUE(button("W1")->active_self());
}

// The mission keys share the store with the level keys, so they must vanish too. No buttons are
// built on that visit and no default locks are written back.
TEST_F(SaveSlots, DeletingSaveGamesEmptiesTheWholeStore) {
    list_scene(kWorlds, R"(, "deleteSaveGames": true)");
    preset({{"Level1_1", 1},
            {"Level1_2_score", 300},
            {"Mission1_isLocked", 0},
            {"Mission1_Level1_starsNumber", 3}});
    engine::LogCapture log;
    open_list();
    EXPECT_TRUE(log.contains("All Savefiles cleared"));
    EXPECT_TRUE(stored_ints(settings_db()).empty());
    EXPECT_EQ(button("W1")->child_count(), 0);
    EXPECT_EQ(button("Worlds")->child_count(), 0);
}

// ---------------------------------------------------------------------------------------------
// The saver

struct SaverCase {
    const char* name;
    int world, level, score;
    Keys before;
    // Compared as a whole map, so an unexpected extra key fails the case, unlike keysAfter in the
    // list cases.
    Keys after;  ///< every key afterwards
};

void PrintTo(const SaverCase& c, std::ostream* os) {
    *os << c.name;
}

// The worlds have 3 and 2 levels. Finishing level 3 of world 1 therefore opens Level2_1, while
// level 2 of world 2 has no successor and stores only its score. The next level opens even when
// the score is no improvement. A score of 0 with no stored key counts as no improvement, so only
// the unlock is written. Worlds 0 and 3 lie outside the list and write nothing.
const SaverCase kSaverCases[] = {
    {"MiddleLevelOpensTheNext", 1, 1, 700, {}, {{"Level1_2", 1}, {"Level1_1_score", 700}}},
    {"LastLevelOpensTheNextWorld", 1, 3, 700, {}, {{"Level2_1", 1}, {"Level1_3_score", 700}}},
    {"LastLevelOfTheLastWorldOpensNothing", 2, 2, 700, {}, {{"Level2_2_score", 700}}},
    {"EqualScoreIsKept", 1, 2, 700, {{"Level1_2_score", 700}}, {{"Level1_2_score", 700}, {"Level1_3", 1}}},
    {"HigherScoreReplaces", 1, 2, 900, {{"Level1_2_score", 700}}, {{"Level1_2_score", 900}, {"Level1_3", 1}}},
    {"LowerScoreIsNotWritten",
     1,
     2,
     100,
     {{"Level1_2_score", 700}},
     {{"Level1_2_score", 700}, {"Level1_3", 1}}},
    {"ZeroScoreWithoutAKeyWritesNoScore", 2, 1, 0, {}, {{"Level2_2", 1}}},
    {"NoWorldChosenSavesNothing", 0, 0, 700, {}, {}},
    {"WorldBeyondTheListSavesNothing", 3, 1, 700, {}, {}},
};

struct SaverCases : SaveSlots, ::testing::WithParamInterface<SaverCase> {};

TEST_P(SaverCases, RecordsTheResultAndGoesBack) {
    const SaverCase& c = GetParam();
    write("scenes/LevelManager.json", R"({"objects": []})");  // the list itself is not under test
    library = std::make_unique<engine::ContentLibrary>(content);
    world->set_content(library.get());
    preset(c.before);

    auto& gm = world->create_object("GameManager").add_component<gm_GameManager>();
    // The manager is filled before the Saver is added, so the Saver finds the chosen world and
    // level whenever it reads them.
    gm.worldsAndLevels = {3, 2};
    gm.loadedWorld = c.world;
    gm.loadedLevel = c.level;
    auto& saver = world->create_object("Play").add_component<Saver>();
    saver.SetScore(c.score);

    EXPECT_EQ(saver.score, c.score);
    // No frame has run since SetScore, so the call itself must have written the result to the
    // file.
    EXPECT_EQ(stored_ints(settings_db()), c.after);
    // The return to the list happens for every case, including those that save nothing.
    world->step_frame(kFrame);
    EXPECT_EQ(world->active_scene_name(), "LevelManager");
}

INSTANTIATE_TEST_SUITE_P(Cases, SaverCases, ::testing::ValuesIn(kSaverCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace progress_test
