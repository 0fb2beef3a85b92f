// The platform: one window with an OpenGL ES 3.0 context, the event pump (quit, resize, pointer,
// finger and key events in the game's screen pixels, origin bottom-left), fullscreen, and the
// per-application data folder. Built on SDL2 and libepoxy; works headless on SDL's offscreen
// driver (EGL), which is chosen when there is no display or when asked.
#pragma once

#include <chrono>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct WindowDef {
    std::string title = "Deadeye";
    int width = 1280;  ///< screen points, 1..16384
    int height = 720;  ///< screen points, 1..16384
    bool resizable = true;
    bool vsync = true;
    bool high_dpi = true;     ///< drawable may be larger than the window on high-density screens
    bool fullscreen = false;  ///< desktop fullscreen
    bool offscreen = false;   ///< force SDL's offscreen driver (no display needed)
    int msaa_samples = 0;     ///< 0, 2 or 4; falls back to 0 when unavailable
};

/// True when a display server is reachable (DISPLAY or WAYLAND_DISPLAY set); always true on phones.
bool has_display();

enum class WindowKey { other, left, right, up, down, shift, c, z, x, escape, f11, space, enter };

enum class WindowEventType {
    quit,
    resize,        ///< size = new drawable size in pixels
    pointer_down,  ///< mouse button; id = 0 left, 1 right, 2 middle
    pointer_move,  ///< mouse; id = 0, buttons = held mask (bit = id)
    pointer_up,
    finger_down,  ///< touch, or the left mouse button acting as one (from_mouse)
    finger_move,
    finger_up,
    key_down,
    key_up,
};

struct WindowEvent {
    WindowEventType type = WindowEventType::quit;
    int id = 0;                ///< pointer button, or finger id (small, stable while down, reused)
    glm::vec2 position{0.0f};  ///< pixels, origin bottom-left, y up
    glm::vec2 delta{0.0f};     ///< pixels moved since the last event of this pointer or finger, y up
    int buttons = 0;           ///< pointer_move: held mouse buttons
    bool from_mouse = false;   ///< finger events made from the mouse
    WindowKey key = WindowKey::other;
    int key_code = 0;     ///< the platform's key code, for keys outside WindowKey
    bool repeat = false;  ///< key auto-repeat
    glm::ivec2 size{0};   ///< resize
};

/// The game's window. One at a time; not copyable.
class Window {
public:
    Window();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Opens the window and makes its GLES 3.0 context current. False (logged) on failure.
    bool init(const WindowDef& def = {});
    /// Closes the window and its context; safe to call twice.
    void shutdown();
    bool is_open() const;

    /// Drains pending events. F11 also toggles fullscreen here; resizes are reported once.
    std::vector<WindowEvent> poll_events();
    /// Presents the back buffer.
    void swap();

    glm::ivec2 drawable_size() const;  ///< pixels
    glm::ivec2 window_size() const;    ///< screen points
    bool is_fullscreen() const;
    void set_fullscreen(bool on);
    void toggle_fullscreen() { set_fullscreen(!is_fullscreen()); }
    void set_title(std::string_view title);
    /// Makes the next poll_events() report quit (the game's own "quit application").
    void request_close();
    /// The refresh rate of the display the window is on, in Hz; 0 when unknown or closed.
    int refresh_rate() const;
    /// Name of the video driver in use ("x11", "wayland", "offscreen", ...); empty when closed.
    std::string video_driver() const;

private:
    std::unique_ptr<struct WindowState> s_;
};

/// Caps a loop at a frame rate by sleeping the rest of each frame. Each frame is measured on
/// its own: a long frame sleeps nothing and the next ones are not shortened to make up for it.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int fallback_rate = 60;  ///< Hz, when the display does not say

    /// `rate` in Hz; 0 or less (unknown) paces at fallback_rate.
    explicit FramePacer(int rate);
    /// Paces at a new rate from the next wait(); 0 or less paces at fallback_rate.
    void set_rate(int rate);
    int rate() const { return rate_; }
    Clock::duration period() const { return period_; }
    /// How long to sleep when the frame began at `start` and it is `now`: the rest of the
    /// period, never negative.
    Clock::duration sleep_time(Clock::time_point start, Clock::time_point now) const;
    /// Sleeps sleep_time(start, Clock::now()).
    void wait(Clock::time_point start) const;

private:
    int rate_ = fallback_rate;
    Clock::duration period_{};
};

/// Makes a data folder named from outside (command line) ready: every name at most 255 bytes,
/// nothing on the way that is not a folder, not on a system file system (/proc, /sys), the
/// missing folders created. Returns why it cannot be used, or empty when it can. A failure
/// leaves no folder of its own making behind. A read-only folder is usable (for reading).
std::string prepare_data_folder(const std::string& path);

/// The per-application data folder, without a trailing separator; created when missing.
/// Empty (logged) when no folder can be had, never another folder instead.
std::string system_data_folder();
/// Uses `path` instead of the system's folder (tests, command line); empty restores the default.
void set_system_data_folder(std::string path);

}  // namespace engine
