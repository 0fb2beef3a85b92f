// The shared runtime: the systems every world gets, window events reaching input and the
// interface by one path, the back key rule, scripted input, and scenes loading through it.
#include "app/runtime/runtime.h"

#include <gtest/gtest.h>

#include "archer/MouseLook.h"
#include "archer/SwitchCam.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "game_data/GlobalData.h"
#include "progress/DataManager.h"
#include "selection/LevelsTable.h"
#include "selection/Mission.h"

namespace {

using namespace engine;

// GoogleTest builds a new fixture object for each test, so every test below starts with its own
// runtime and world. The static helpers only fill in a WindowEvent; a test still has to pass it to
// feed_window_event and run a frame before the input state shows it.
class RuntimeTest : public ::testing::Test {
protected:
    // The fixed 800 x 600 screen is what the pixel positions in the tests rely on: {400, 300} is
    // the centre only at this size.
    void SetUp() override {
        set_log_console(false);
        RuntimeDef options;
        options.screen_size = {800, 600};
        options.navigation_cache = false;
        rt = std::make_unique<GameRuntime>(options);
    }
    void TearDown() override {
        // The runtime goes first, while console logging is still off, so whatever it logs while
        // being destroyed stays out of the test output. The console switch outlives the fixture,
        // which is why it has to be turned back on here.
        rt.reset();
        set_log_console(true);
    }
    static WindowEvent finger(WindowEventType type, glm::vec2 at, int id = 0) {
        WindowEvent e;
        e.type = type;
        e.position = at;
        e.id = id;
        return e;
    }
    // `code` matters only together with WindowKey::other, where it carries the character; keys
    // with a name of their own can leave it at 0.
    static WindowEvent key(WindowEventType type, WindowKey k, int code = 0) {
        WindowEvent e;
        e.type = type;
        e.key = k;
        e.key_code = code;
        return e;
    }
    std::unique_ptr<GameRuntime> rt;
};

TEST_F(RuntimeTest, EveryWorldGetsTheSystemsAndTheScreenSize) {
    World& w = rt->world();
    EXPECT_NE(InputSystem::of(w), nullptr);
    EXPECT_NE(w.get_system<UiSystem>(), nullptr);
    EXPECT_NE(RenderSystem::of(w), nullptr);
    EXPECT_NE(w.get_system<PhysicsSystem>(), nullptr);
    EXPECT_NE(w.get_system<AudioSystem>(), nullptr);
    EXPECT_EQ(rt->render().target_size(), glm::ivec2(800, 600));
    EXPECT_EQ(rt->ui().screen_size(), glm::vec2(800, 600));

    // One call has to move the render target and the interface together; checking both catches a
    // size that reaches only one of them.
    set_screen_size(w, {1024, 768});
    EXPECT_EQ(rt->render().target_size(), glm::ivec2(1024, 768));
    EXPECT_EQ(rt->ui().screen_size(), glm::vec2(1024, 768));
    LogCapture log;
    // One bad side rejects the whole size: the height of 768 is valid, yet the target stays 1024 x
    // 768 and one error line gives the refused numbers.
    set_screen_size(w, {0, 768});
    EXPECT_EQ(rt->render().target_size(), glm::ivec2(1024, 768));
    EXPECT_TRUE(
        log.contains(LogLevel::error, "set_screen_size: a screen needs at least 1 x 1 pixels; got 0 x 768"));
    register_all_types();  // again: harmless
}

// What one run leaves in class-level fields is gone when the next runtime starts.
TEST_F(RuntimeTest, ANewRuntimeStartsFromTheProcessStartValues) {
    World& w = rt->world();
    Object& o = w.create_object("Picked");
    Mission& mission = o.add_component<Mission>();
    TableLevel& level = o.add_component<TableLevel>();
    // These class-level fields now refer to components owned by the first runtime's world, so a
    // value left over after the swap below would refer to destroyed objects.
    Mission::selectedMission = &mission;
    TableLevel::selectedLevel = &level;
    LevelsTable::levels.push_back(&level);
    DataManager::saveAllToSettingsStore = true;
    GlobalData::myArcherPower = 420.0f;
    GlobalData::g_ZombieWaypointsName = "Waypoints_G1";
    GlobalData::SetupLevels();
    SwitchCam::CurrentCam = 2;
    MouseLook::bVeryBegin = false;

    // The right-hand side runs first: the new runtime is constructed while the old one still
    // exists, and the assignment then destroys the old one. The values checked below must
    // therefore survive both steps. From here on `w`, `o`, `mission` and `level` dangle and must
    // not be used. The new runtime also has default options, not those from SetUp.
    rt = std::make_unique<GameRuntime>();
    EXPECT_FALSE(Mission::selectedMission);
    EXPECT_FALSE(TableLevel::selectedLevel);
    EXPECT_TRUE(LevelsTable::levels.empty());
    EXPECT_FALSE(DataManager::saveAllToSettingsStore);
    EXPECT_EQ(GlobalData::myArcherPower, 840.0f);
    EXPECT_EQ(GlobalData::g_ZombieWaypointsName, "");
    EXPECT_EQ(GlobalData::ZombieCount[0], 0);  // tables stay empty until GlobalData fills them
    EXPECT_EQ(SwitchCam::CurrentCam, 0);
    EXPECT_TRUE(MouseLook::bVeryBegin);
}

TEST_F(RuntimeTest, ShippedScenesLoadAndRunThroughTheRuntime) {
    for (const char* scene : {"Logo", "Showcase", "Demo"}) {
        ASSERT_TRUE(rt->load(scene)) << scene;
        EXPECT_EQ(rt->run_frames(3), 3) << scene;
        EXPECT_GT(rt->render().frames_drawn(), 0) << scene;
    }
    // The loop ended on "Demo", so the scene to be counted has to be loaded again.
    ASSERT_TRUE(rt->load("Showcase"));
    rt->run_frames(1);
    // Headless, the null renderer gets no frame; one built and drawn by hand shows the scene.
    EXPECT_EQ(rt->render().renderer().stats().mesh_draws, 0);
    // The draw count was 0 just before this call, so the numbers below come from this one frame.
    // Mesh and text counts are lower bounds, while the single line is exact.
    rt->render().renderer().render(rt->render().build_frame(rt->world()));
    const RenderStats& stats = rt->render().renderer().stats();
    EXPECT_GE(stats.mesh_draws, 11);  // the primitives, with terrain tiles in view
    EXPECT_EQ(stats.lines, 1);
    EXPECT_GE(stats.texts, 2);
    EXPECT_NE(rt->render().active_camera(rt->world()), nullptr);
}

// A named key is mapped by its name whatever the code, as with left and code 0. WindowKey::other
// falls back to the character: 'a' gives Key::a and '7' gives Key::num7, while '@' and 0 have no
// match and give Key::unknown.
TEST_F(RuntimeTest, KeysMapByNameOrByTheirCharacter) {
    struct Case {
        WindowKey key;
        int code;
        Key expected;
    };
    const Case cases[] = {
        {WindowKey::escape, 27, Key::escape},   {WindowKey::left, 0, Key::left},
        {WindowKey::shift, 0, Key::left_shift}, {WindowKey::f11, 0, Key::f11},
        {WindowKey::other, 'a', Key::a},        {WindowKey::other, 'q', Key::q},
        {WindowKey::other, '7', Key::num7},     {WindowKey::other, '@', Key::unknown},
        {WindowKey::other, 0, Key::unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(to_key(c.key, c.code), c.expected) << c.code;
}

TEST_F(RuntimeTest, FingersReachInputAndTheInterfaceByOnePath) {
    ASSERT_TRUE(rt->load("Logo"));
    World& w = rt->world();
    // A button in the middle of the screen that counts its clicks.
    Object& canvas = w.create_object("TestCanvas");
    canvas.add_component<Canvas>();
    Object& button_object = w.create_object("Tap", &canvas);
    UiRect& rect = button_object.add_component<UiRect>();
    rect.set_size({200, 100});
    button_object.add_component<Image>();
    Button& button = button_object.add_component<Button>();
    int clicks = 0;
    // The listener holds a reference to the local `clicks`, so no frame that could click the
    // button may run after this test body returns.
    button.click_listeners.push_back([&] { ++clicks; });
    rt->run_frames(1);

    EXPECT_TRUE(feed_window_event(w, finger(WindowEventType::finger_down, {400, 300}, 0)));
    rt->run_frames(1);
    EXPECT_TRUE(rt->input().pointer_held());
    EXPECT_EQ(rt->input().pointer_position(), glm::vec2(400, 300));
    EXPECT_EQ(rt->ui().pointer_count(), 1);
    // The finger slides by only {2, 1} and lifts inside the 200 x 100 button, so press and release
    // still count as one click. Both events are queued before the next frame runs.
    feed_window_event(w, finger(WindowEventType::finger_move, {402, 301}, 0));
    feed_window_event(w, finger(WindowEventType::finger_up, {402, 301}, 0));
    rt->run_frames(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(rt->input().pointer_held());

    // Keys go to the input only; repeats and unknown keys are dropped.
    EXPECT_TRUE(feed_window_event(w, key(WindowEventType::key_down, WindowKey::other, 'c')));
    WindowEvent repeat = key(WindowEventType::key_down, WindowKey::other, 'c');
    // The return value tells whether the event was used: the same key that was accepted a line
    // earlier is refused once it is marked as a repeat.
    repeat.repeat = true;
    EXPECT_FALSE(feed_window_event(w, repeat));
    EXPECT_FALSE(feed_window_event(w, key(WindowEventType::key_down, WindowKey::other, 1234)));
    rt->run_frames(1);
    EXPECT_TRUE(rt->input().key_pressed(Key::c));

    // A resize reaches every screen size; a minimised window's zero size does not.
    WindowEvent resize;
    resize.type = WindowEventType::resize;
    resize.size = {640, 480};
    EXPECT_TRUE(feed_window_event(w, resize));
    EXPECT_EQ(rt->render().target_size(), glm::ivec2(640, 480));
    resize.size = {0, 0};
    EXPECT_FALSE(feed_window_event(w, resize));
    EXPECT_EQ(rt->ui().screen_size(), glm::vec2(640, 480));
}

TEST_F(RuntimeTest, TheBackKeyQuitsUnlessTheSceneHandlesIt) {
    ASSERT_TRUE(rt->load("Demo"));
    EXPECT_FALSE(scene_handles_back_key(rt->world()));
    Object& o = rt->world().create_object("Back");
    Component* e = o.add_component("EscapeEvent");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(scene_handles_back_key(rt->world()));
    // Only an enabled handler counts. Leaving this one disabled also means it cannot be the reason
    // the scenes loaded below report true.
    e->set_enabled(false);
    EXPECT_FALSE(scene_handles_back_key(rt->world()));
    // Every scene of the game's flow gives the key its meaning.
    for (const char* scene : {"Logo", "Main", "Missions", "Levels"}) {
        ASSERT_TRUE(rt->load(scene));
        EXPECT_TRUE(scene_handles_back_key(rt->world())) << scene;
    }
}

TEST_F(RuntimeTest, ScriptedInputPlaysByFrameTime) {
    ScriptedInput script;
    // Times are seconds of frame time, not wall time. The press at 0.0 is due in the very first
    // frame, which is why one frame is enough for pointer_pressed.
    script.down(0.0, {10, 10}).up(0.1, {10, 10}).tap_key(0.2, 0.3, Key::space);
    InputSystem::of(rt->world())->play(script);
    EXPECT_TRUE(InputSystem::of(rt->world())->playing());
    rt->run_frames(1);
    EXPECT_TRUE(rt->input().pointer_pressed());
    bool space = false;
    for (int i = 0; i < 30; ++i) {
        rt->run_frames(1);
        // A key press has to be looked for after every frame and remembered, since checking once
        // after the loop could miss it. At 60 frames a second the 31 frames cover about 0.52 s,
        // past the last scripted time of 0.3.
        space = space || rt->input().key_pressed(Key::space);
    }
    EXPECT_TRUE(space);
    EXPECT_FALSE(InputSystem::of(rt->world())->playing());
}

// A tap names a control: it is found when the tap is due and pressed at its centre through the
// same path as a finger; a missing, hidden or covered one is an error line naming it.
TEST_F(RuntimeTest, ScriptedTapPressesTheNamedControlAtItsCentre) {
    ASSERT_TRUE(rt->load("Logo"));
    World& w = rt->world();
    Object& canvas = w.create_object("TestCanvas");
    // The high sort order puts this canvas above the logo scene's own interface, so that "Lid" is
    // the only thing meant to cover a button.
    canvas.add_component<Canvas>().sort_order = 100;
    // Each button counts into the caller's variable by reference, and the object is returned so
    // that the caller can alter it, as "Hidden" does with its zero scale.
    auto add_button = [&](const char* name, glm::vec2 at, int& clicks) -> Object& {
        Object& o = w.create_object(name, &canvas);
        UiRect& rect = o.add_component<UiRect>();
        rect.set_size({120, 60});
        rect.set_anchored_position(at);
        o.add_component<Image>();
        o.add_component<Button>().click_listeners.push_back([&clicks] { ++clicks; });
        return o;
    };
    int play = 0, hidden = 0, covered = 0;
    add_button("Play", {200, -100}, play);
    add_button("Hidden", {0, 0}, hidden).set_local_scale(glm::vec3(0.0f));
    add_button("Covered", {-200, 100}, covered);
    Object& lid = w.create_object("Lid", &canvas);  // later sibling: on top of "Covered"
    lid.add_component<UiRect>().set_anchored_position({-200, 100});
    // An Image without a Button is enough to block a tap on what lies beneath it.
    lid.add_component<Image>();
    rt->run_frames(1);

    ScriptedInput script;
    // The three failing taps sit between two good ones. Play reaching 2 shows that an error does
    // not stop the script, and the errors arrive in time order, which the indexes below depend on.
    script.tap(0.0, "Play").tap(0.05, "Nobody").tap(0.1, "Hidden").tap(0.15, "Covered").tap(0.3, "Play");
    InputSystem::of(w)->play(script);
    LogCapture log;
    rt->run_frames(30);
    EXPECT_EQ(play, 2);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(covered, 0);
    std::vector<std::string> errors;
    for (const auto& e : log.entries())
        if (e.level == LogLevel::error) errors.push_back(e.text);
    // This must be an ASSERT: with fewer than three entries the indexing below would read past the
    // end of the vector.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("tap \"Nobody\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("no active control of that name"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"Hidden\""), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("hidden"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("covered by \"Lid\""), std::string::npos) << errors[2];
}

// The run's path reads from its log: one line a scene change.
TEST_F(RuntimeTest, EverySceneChangeWritesOneLogLine) {
    // The capture starts before the first load, or the "scene: Logo" line would be missed.
    LogCapture log;
    ASSERT_TRUE(rt->load("Logo"));
    // The asynchronous load is not finished by this call; the frames run next give it the chance
    // to complete. Comparing the whole list also rules out a duplicate line for either scene.
    rt->world().load_scene_async("Demo");
    rt->run_frames(2);
    std::vector<std::string> lines;
    for (const auto& e : log.entries())
        if (e.text.rfind("scene: ", 0) == 0) lines.push_back(e.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"scene: Logo", "scene: Demo"}));
}

}  // namespace
