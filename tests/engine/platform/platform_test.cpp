/*
 * Checks how a window turns SDL input into engine events, and how the display and data folder
 * queries follow the process environment. The fixture opens an offscreen window, and its helpers
 * build SDL events by hand; one() pushes such an event through SDL's queue and hands back what
 * poll_events() made of it. Expected positions are in pixels with y measured up from the bottom
 * edge, while SDL measures y down from the top. The last three tests work without the fixture and
 * change environment variables, which are shared by the whole process.
 */
#include "engine/platform/platform.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/core/log.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

// Expected positions below are worked out from these two sizes, so changing either one breaks the
// literal numbers in the mouse and finger tests.
constexpr int width = 320;
constexpr int height = 180;

// GoogleTest builds a new fixture object for each test, so no window, held finger or fullscreen
// state stored in it carries over to the next one.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowDef def;
        def.width = width;
        def.height = height;
        def.offscreen = true;
        def.vsync = false;
        // Keeps one window unit equal to one drawable pixel, so both sizes can be compared with
        // the same 320 x 180.
        def.high_dpi = false;
        // A skip raised in SetUp also keeps the test body from running, so the bodies can rely on
        // an open window.
        if (!window.init(def)) GTEST_SKIP() << "SDL's offscreen driver cannot make a GLES 3 context here";
        window.poll_events();  // drop what SDL queues on its own at start
    }

    // The position is SDL's, from the top-left corner. The zeroed event leaves `which` at 0, so it
    // does not look like a mouse event made from a touch.
    static SDL_Event mouse_button(Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    // SDL gives finger positions as fractions of the window, 0 to 1 with y downwards. The event's
    // own dx and dy stay 0, so a delta seen in a test cannot come from them.
    static SDL_Event finger(Uint32 type, SDL_TouchID touch, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = touch;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    static SDL_Event key(Uint32 type, SDL_Keycode sym, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = sym;
        e.key.repeat = repeat ? 1 : 0;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    // Pushes one SDL event and returns the only engine event it made (if any).
    std::optional<WindowEvent> one(SDL_Event e) {
        // SDL copies the event into its queue, so pushing the address of a by-value parameter is
        // fine.
        SDL_PushEvent(&e);
        std::vector<WindowEvent> got = window.poll_events();
        // Resize events can come from the window itself, for instance after a fullscreen switch,
        // and must not count as the answer to the pushed event.
        std::erase_if(got, [](const WindowEvent& ev) { return ev.type == WindowEventType::resize; });
        // An ASSERT here would not compile, because it returns void from a function that has a
        // result. Callers assert that the optional is filled before they read it.
        EXPECT_LE(got.size(), 1u);
        if (got.empty()) return std::nullopt;
        return got[0];
    }

    Window window;
};

TEST_F(WindowTest, OpensOffscreenWithTheAskedSize) {
    EXPECT_TRUE(window.is_open());
    EXPECT_EQ(window.video_driver(), "offscreen");
    EXPECT_EQ(window.drawable_size(), glm::ivec2(width, height));
    EXPECT_EQ(window.window_size(), glm::ivec2(width, height));
    window.swap();
    window.shutdown();
    // A second shutdown must do no harm, and the calls after it must still answer: size zero and
    // no events.
    window.shutdown();
    EXPECT_FALSE(window.is_open());
    EXPECT_EQ(window.drawable_size(), glm::ivec2(0));
    EXPECT_TRUE(window.poll_events().empty());
}

TEST_F(WindowTest, MouseButtonsBecomePointerEventsFromTheBottomLeft) {
    struct Case {
        Uint32 type;
        Uint8 button;
        int x, y;
        WindowEventType expected;
        int id;
        glm::vec2 position;
    };
    // Expected y is 180 minus SDL's y, so 20 becomes 160 and the bottom row 179 becomes 1. Ids run
    // left 0, right 1, middle 2, unlike SDL's own order of left 1, middle 2, right 3.
    const Case cases[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, WindowEventType::pointer_down, 0, {10, 160}},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 0, WindowEventType::pointer_up, 0, {0, 180}},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 319, 179, WindowEventType::pointer_down, 1, {319, 1}},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 160, 90, WindowEventType::pointer_up, 2, {160, 90}},
    };
    for (const Case& c : cases) {
        const auto ev = one(mouse_button(c.type, c.button, c.x, c.y));
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->type, c.expected);
        EXPECT_EQ(ev->id, c.id);
        EXPECT_EQ(ev->position, c.position);
    }
    SDL_Event touch_made = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1);
    touch_made.button.which = SDL_TOUCH_MOUSEID;  // mouse events made from touches are not ours
    EXPECT_FALSE(one(touch_made));
}

TEST_F(WindowTest, MouseMotionCarriesAnUpwardDelta) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    e.motion.xrel = 3;
    // Positive yrel means downwards in SDL, so 4 has to come out as -4.
    e.motion.yrel = 4;
    // SDL's mask for these two is 1 | 4 = 5. The expected 3 has bits 0 and 1 set, so the bits
    // follow the engine's pointer ids and not SDL's button numbers.
    e.motion.state = SDL_BUTTON_LMASK | SDL_BUTTON_RMASK;
    const auto ev = one(e);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->type, WindowEventType::pointer_move);
    EXPECT_EQ(ev->position, glm::vec2(100, 130));
    EXPECT_EQ(ev->delta, glm::vec2(3, -4));
    EXPECT_EQ(ev->buttons, 3);
}

TEST_F(WindowTest, FingersGetSmallStableIds) {
    const SDL_TouchID screen = 7;
    // 0.25 of 320 is 80 from the left; 0.25 of 180 is 45 from the top, which is 135 from the
    // bottom.
    auto down_a = one(finger(SDL_FINGERDOWN, screen, 123456789, 0.25f, 0.25f));
    ASSERT_TRUE(down_a);
    EXPECT_EQ(down_a->type, WindowEventType::finger_down);
    EXPECT_EQ(down_a->id, 0);
    EXPECT_EQ(down_a->position, glm::vec2(80, 135));
    EXPECT_FALSE(down_a->from_mouse);

    auto down_b = one(finger(SDL_FINGERDOWN, screen, 42, 0.5f, 0.5f));
    ASSERT_TRUE(down_b);
    EXPECT_EQ(down_b->id, 1);

    // The delta is measured from the finger's last known position: 0.5 x 320 - 80 = 80 across, and
    // no change in height.
    auto move_a = one(finger(SDL_FINGERMOTION, screen, 123456789, 0.5f, 0.25f));
    ASSERT_TRUE(move_a);
    EXPECT_EQ(move_a->type, WindowEventType::finger_move);
    EXPECT_EQ(move_a->id, 0);
    EXPECT_EQ(move_a->delta, glm::vec2(80, 0));

    // Lifting this finger frees id 0 while the second finger keeps id 1.
    auto up_a = one(finger(SDL_FINGERUP, screen, 123456789, 0.5f, 0.25f));
    ASSERT_TRUE(up_a);
    EXPECT_EQ(up_a->type, WindowEventType::finger_up);
    EXPECT_EQ(up_a->id, 0);

    auto again = one(finger(SDL_FINGERDOWN, screen, 555, 0.0f, 1.0f));  // lowest free id comes back
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, 0);
    EXPECT_EQ(again->position, glm::vec2(0, 0));

    EXPECT_FALSE(one(finger(SDL_FINGERMOTION, screen, 999, 0.1f, 0.1f)));  // never went down
    EXPECT_FALSE(one(finger(SDL_FINGERUP, screen, 999, 0.1f, 0.1f)));

    // SDL marks touches made from the mouse with this touch id. They are still delivered, but
    // flagged; ids 0 and 1 are held by fingers 555 and 42, so this one gets 2.
    auto mouse = one(finger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 0.5f, 0.5f));
    ASSERT_TRUE(mouse);
    EXPECT_TRUE(mouse->from_mouse);
    EXPECT_EQ(mouse->id, 2);
}

TEST_F(WindowTest, KeysMapToTheGameKeys) {
    struct Case {
        SDL_Keycode sym;
        WindowKey key;
    };
    // Several SDL keys may share one game key: both shifts give shift, and Android's back button
    // gives escape. A key without a game meaning still arrives, as other.
    const Case cases[] = {{SDLK_LEFT, WindowKey::left},
                          {SDLK_RIGHT, WindowKey::right},
                          {SDLK_UP, WindowKey::up},
                          {SDLK_DOWN, WindowKey::down},
                          {SDLK_LSHIFT, WindowKey::shift},
                          {SDLK_RSHIFT, WindowKey::shift},
                          {SDLK_c, WindowKey::c},
                          {SDLK_z, WindowKey::z},
                          {SDLK_x, WindowKey::x},
                          {SDLK_ESCAPE, WindowKey::escape},
                          {SDLK_AC_BACK, WindowKey::escape},
                          {SDLK_SPACE, WindowKey::space},
                          {SDLK_RETURN, WindowKey::enter},
                          {SDLK_a, WindowKey::other}};
    for (const Case& c : cases) {
        const auto down = one(key(SDL_KEYDOWN, c.sym));
        ASSERT_TRUE(down);
        EXPECT_EQ(down->type, WindowEventType::key_down);
        EXPECT_EQ(down->key, c.key) << SDL_GetKeyName(c.sym);
        // The raw SDL code is passed along too, so keys that map to other can still be told apart.
        EXPECT_EQ(down->key_code, static_cast<int>(c.sym));
        const auto up = one(key(SDL_KEYUP, c.sym));
        ASSERT_TRUE(up);
        EXPECT_EQ(up->type, WindowEventType::key_up);
    }
    const auto repeated = one(key(SDL_KEYDOWN, SDLK_SPACE, true));
    ASSERT_TRUE(repeated);
    EXPECT_TRUE(repeated->repeat);
}

TEST_F(WindowTest, F11TogglesFullscreen) {
    set_log_console(false);
    const bool before = window.is_fullscreen();
    // The switch happens while poll_events() handles the key, inside one(), and the key event is
    // still delivered to the caller.
    const auto ev = one(key(SDL_KEYDOWN, SDLK_F11));
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->key, WindowKey::f11);
    EXPECT_NE(window.is_fullscreen(), before);
    one(key(SDL_KEYDOWN, SDLK_F11, true));  // auto-repeat does not flip it back
    EXPECT_NE(window.is_fullscreen(), before);
    // The direct call is the second flip, so the window ends in the state it started in.
    window.toggle_fullscreen();
    EXPECT_EQ(window.is_fullscreen(), before);
    set_log_console(true);
}

TEST_F(WindowTest, QuitComesFromSdlAndFromRequestClose) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    const auto ev = one(e);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->type, WindowEventType::quit);

    // The request shows up as a quit event in the next poll, and is used up by it.
    window.request_close();
    const std::vector<WindowEvent> got = window.poll_events();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, WindowEventType::quit);
    EXPECT_TRUE(window.poll_events().empty());  // once
}

TEST(Platform, DisplayFollowsTheEnvironment) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // Copied before the first change, since setenv and unsetenv may invalidate what getenv
    // returned. Afterwards the raw pointers serve only to tell whether each variable was set at
    // all.
    const std::string saved_display = display ? display : "", saved_wayland = wayland ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(has_display());
    setenv("DISPLAY", "", 1);
    EXPECT_FALSE(has_display());
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_TRUE(has_display());
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", ":0", 1);
    EXPECT_TRUE(has_display());
    if (display)
        setenv("DISPLAY", saved_display.c_str(), 1);
    else
        unsetenv("DISPLAY");
    if (wayland)
        setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
    else
        unsetenv("WAYLAND_DISPLAY");
}

TEST(Platform, DataFolderIsPerApplicationOrOverridden) {
    const fs::path home = fs::path(::testing::TempDir()) / "deadeye_platform_test_data";
    // Clears what an earlier run left, so the directory checks prove that the calls below created
    // the folders.
    fs::remove_all(home);
    setenv("XDG_DATA_HOME", home.c_str(), 1);  // keep the real home untouched
    const std::string system = system_data_folder();
    EXPECT_EQ(fs::path(system), home / "Deadeye" / "Deadeye");
    EXPECT_TRUE(fs::is_directory(system));

    const fs::path custom = home / "custom" / "deeper";
    // The trailing slash must be dropped from the stored path, and the missing parent folder
    // created along with the last one.
    set_system_data_folder(custom.string() + "/");
    EXPECT_EQ(system_data_folder(), custom.string());
    EXPECT_TRUE(fs::is_directory(custom));

    set_system_data_folder("");
    EXPECT_EQ(system_data_folder(), system);
    fs::remove_all(home);
}

TEST(Platform, AWindowThatCannotBeMadeIsAnError) {
    // A driver that does not exist: init fails cleanly, with the reason logged.
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    set_log_console(false);
    LogCapture log;
    Window w;
    WindowDef def;
    def.width = 0;  // clamped, with a warning
    // Either result is accepted, as it depends on the machine; the clamping warning is expected in
    // both cases. Its height of 720 is the WindowDef default, left untouched here.
    const bool opened = w.init(def);
    // Without a display the failing driver is retried offscreen, which may then succeed.
    if (opened) {
        EXPECT_EQ(w.video_driver(), "offscreen");
    }
    EXPECT_TRUE(log.contains(LogLevel::warning, "Window::init: window size 0 x 720 clamped to 1 x 720"));
    // The variable would otherwise reach windows opened later in this process.
    unsetenv("SDL_VIDEODRIVER");
    set_log_console(true);
}

}  // namespace
