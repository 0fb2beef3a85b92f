// SDL2 window, GLES 3.0 context and event pump.
//
// Input takes one path for mouse and touch: SDL is told to make touch events from the left mouse
// button and no mouse events from touches, so play code that reads fingers works the same on a
// desktop and on a phone, and menus that read the pointer still see the mouse. SDL's finger ids
// are arbitrary 64-bit numbers per device; we hand out small ids (lowest free first, like phones
// do) so "finger 0" means the first finger down.
//
// Coordinates: SDL reports window points from the top left (mouse) or 0..1 of the window (touch);
// events carry drawable pixels from the bottom left, the game's screen space.
//
// No display (a CI machine, a test) means the offscreen driver, which renders through EGL on
// Mesa without an X server. If the chosen driver cannot start we retry offscreen once, so a stale
// DISPLAY does not stop a headless run.
#include "engine/platform/platform.h"

#include <SDL2/SDL.h>
#ifdef __EMSCRIPTEN__
#include "web/gles3.h"
#else
#include <epoxy/gl.h>
#endif
#include <limits.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/core/log.h"

namespace engine {

// Runs an SDL window with its GL context, turns SDL's queue into engine events, paces frames and
// picks the folder for saved data. Window::init starts video, creates the window and context and
// fills this shared state; the other Window methods treat a null window as not open, and shutdown
// undoes init in reverse. poll_events is meant to run once per frame: it drains the queue, updates
// the finger list and compares the drawable size with the one kept here. The data folder functions
// stand apart from the window and share only a path override.
struct WindowState {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool fullscreen = false;
    bool close_requested = false;
    // Size last reported to the caller; poll_events sends a resize when the real size differs from
    // it.
    glm::ivec2 drawable{0};
    glm::vec2 mouse{0.0f};
    struct Finger {
        // The touch device and finger ids together identify a finger, as a finger id alone may
        // repeat across devices. The small id is ours, and position is the last one reported, from
        // which the next delta is taken.
        SDL_TouchID touch;
        SDL_FingerID finger;
        int id;
        glm::vec2 position;
    };
    // Fingers now down: an entry is added on finger down and erased on finger up, which frees its
    // small id for reuse.
    std::vector<Finger> fingers;
};

namespace {

// Starting and quitting must name the same set, because SDL counts the users of each subsystem.
constexpr Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// Works on keycodes, so the letter keys follow the keyboard layout and not the physical position.
// The Android back button arrives as SDLK_AC_BACK, because init traps it, and counts as escape.
WindowKey key_of(SDL_Keycode k) {
    switch (k) {
        case SDLK_LEFT:
            return WindowKey::left;
        case SDLK_RIGHT:
            return WindowKey::right;
        case SDLK_UP:
            return WindowKey::up;
        case SDLK_DOWN:
            return WindowKey::down;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return WindowKey::shift;
        case SDLK_c:
            return WindowKey::c;
        case SDLK_z:
            return WindowKey::z;
        case SDLK_x:
            return WindowKey::x;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
            return WindowKey::escape;
        case SDLK_F11:
            return WindowKey::f11;
        case SDLK_SPACE:
            return WindowKey::space;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return WindowKey::enter;
        default:
            return WindowKey::other;
    }
}

// SDL numbers left, middle, right as 1, 2, 3; here they become 0, 2, 1. Further buttons just shift
// down by one, so SDL's 4 becomes 3.
int button_id(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            return b - 1;
    }
}

// Bit n stands for the button that button_id numbers n: left and middle held together give 1 + 4 =
// 5. Buttons past the third have no bit.
int buttons_mask(Uint32 state) {
    int m = 0;
    if (state & SDL_BUTTON_LMASK) m |= 1;
    if (state & SDL_BUTTON_RMASK) m |= 2;
    if (state & SDL_BUTTON_MMASK) m |= 4;
    return m;
}

// Chooses the driver through hints, which SDL reads when video starts, so they must be set before
// SDL_InitSubSystem.
bool start_video(bool force_offscreen) {
    if (force_offscreen) {
        // Override priority makes this win even over an SDL_VIDEODRIVER environment variable,
        // which a normal hint would not.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);  // an earlier offscreen window must not stick
        // Offscreen is only a default here: a driver named in the environment is respected even
        // when no display is found.
        if (!has_display() && !std::getenv("SDL_VIDEODRIVER")) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    return SDL_InitSubSystem(subsystems) == 0;
}

// A local static is built on first use, so the path can be set or read during the start-up of
// other static objects. The reference lets the setter write through it.
std::string& data_override() {
    static std::string path;
    return path;
}

// Keeps at least one character, so "/" stays the root while "saves//" becomes "saves". An empty
// path comes back empty.
std::string strip_separator(std::string p) {
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return p;
}

}  // namespace

// On desktop Unix a display variable that is set but empty counts as missing.
bool has_display() {
#if defined(__ANDROID__) || defined(__APPLE__) || defined(_WIN32) || defined(__EMSCRIPTEN__)
    return true;
#else
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v) return true;
    }
    return false;
#endif
}

// The state exists from construction on, so the methods can test s_->window before init has run.
Window::Window() : s_(std::make_unique<WindowState>()) {}

Window::~Window() {
    shutdown();
}

// Returns false with the window closed and the video subsystem released, so a failed init can
// simply be tried again. A call on an open window closes that one first.
bool Window::init(const WindowDef& def) {
    if (s_->window) shutdown();
    const int width = std::clamp(def.width, 1, 16384), height = std::clamp(def.height, 1, 16384);
    if (width != def.width || height != def.height)
        log_warning("Window::init: window size " + std::to_string(def.width) + " x " +
                    std::to_string(def.height) + " clamped to " + std::to_string(width) + " x " +
                    std::to_string(height));

    // These hints shape the events SDL makes from here on; poll_events relies on them to get mouse
    // touches and to see the back button as a key.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    bool offscreen = def.offscreen;
    // SDL_GetError is copied at once, since the second start attempt may replace the text.
    if (!start_video(offscreen)) {
        const std::string why = SDL_GetError();
        if (offscreen) {
            log_error("Window::init: cannot start SDL video: " + why);
            return false;
        }
        log_warning("Window::init: SDL video did not start (" + why + "); trying the offscreen driver");
        offscreen = true;
        if (!start_video(true)) {
            log_error(std::string("Window::init: cannot start SDL video: ") + SDL_GetError());
            return false;
        }
    }

    Uint32 flags = SDL_WINDOW_OPENGL;
    if (def.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (def.high_dpi) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (def.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;

    // Rounds down to a supported count: 8 gives 4, 3 gives 2, and 1 or less gives none.
    const int msaa = def.msaa_samples >= 4 ? 4 : def.msaa_samples >= 2 ? 2 : 0;
    // The second pass is the fallback without multisampling. When msaa is already 0, the first
    // failure takes the final error path below, so the same settings are not tried twice.
    for (int samples : {msaa, 0}) {
        // GL attributes are global to SDL and outlive a window, so each pass starts from the
        // defaults. They must be set before SDL_CreateWindow, which may choose the pixel format
        // from them.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        s_->window = SDL_CreateWindow(def.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                      width, height, flags);
        if (s_->window) s_->context = SDL_GL_CreateContext(s_->window);
        if (s_->context) break;
        // Read before the window is destroyed, as that call could change the error text.
        const std::string why = SDL_GetError();
        // The window goes too, even if only the context failed, because its pixel format was
        // chosen for the multisampling just refused.
        if (s_->window) SDL_DestroyWindow(s_->window);
        s_->window = nullptr;
        if (samples == 0) {
            log_error("Window::init: cannot create a window with an OpenGL ES 3.0 context: " + why);
            SDL_QuitSubSystem(subsystems);
            return false;
        }
        log_warning("Window::init: no context with " + std::to_string(samples) + "x multisampling (" + why +
                    "); trying without");
    }
    SDL_GL_MakeCurrent(s_->window, s_->context);
    // epoxy reports 3.0 as 30. The version alone is not enough, since a desktop GL context can
    // also report 30 or more.
    const int version = epoxy_gl_version();
    if (version < 30 || epoxy_is_desktop_gl()) {
        log_error("Window::init: the context is not OpenGL ES 3.0 or later (version " +
                  std::to_string(version) + ")");
        shutdown();
        return false;
    }
    // A refused swap interval is not fatal, and is logged only when vsync was asked for.
    if (SDL_GL_SetSwapInterval(def.vsync ? 1 : 0) != 0 && def.vsync)
        log_info(std::string("Window::init: no vsync here (") + SDL_GetError() + ")");
    // Taken from the window itself, not from the request. SDL's desktop fullscreen flag contains
    // the plain fullscreen bit, so this one test covers both kinds.
    s_->fullscreen = (SDL_GetWindowFlags(s_->window) & SDL_WINDOW_FULLSCREEN) != 0;
    // Sets the baseline, so the first poll_events reports a resize only if the size has changed
    // since init.
    s_->drawable = drawable_size();
    s_->close_requested = false;
    s_->fingers.clear();
    log_info("Window::init: " + video_driver() + ", " +
             reinterpret_cast<const char*>(glGetString(GL_VERSION)) + ", drawable " +
             std::to_string(s_->drawable.x) + " x " + std::to_string(s_->drawable.y));
    return true;
}

// Does nothing when no window is open, so a repeated call, or the destructor after an explicit
// one, cannot quit the subsystems twice. The context goes before the window it was made for.
// Fingers still down are forgotten without a finger_up event.
void Window::shutdown() {
    if (!s_->window) return;
    if (s_->context) SDL_GL_DeleteContext(s_->context);
    SDL_DestroyWindow(s_->window);
    s_->context = nullptr;
    s_->window = nullptr;
    s_->fingers.clear();
    SDL_QuitSubSystem(subsystems);
}

bool Window::is_open() const {
    return s_->window != nullptr;
}

// In pixels, where window_size is in points: on a high-DPI screen an 800 x 600 window may have a
// 1600 x 1200 drawable. Both are zero without a window.
glm::ivec2 Window::drawable_size() const {
    if (!s_->window) return glm::ivec2(0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(s_->window, &w, &h);
    return {w, h};
}

glm::ivec2 Window::window_size() const {
    if (!s_->window) return glm::ivec2(0);
    int w = 0, h = 0;
    SDL_GetWindowSize(s_->window, &w, &h);
    return {w, h};
}

bool Window::is_fullscreen() const {
    return s_->fullscreen;
}

// The flag changes only after SDL accepts the switch, so it keeps the old value on failure. A new
// drawable size reaches the caller as a resize from the next poll_events.
void Window::set_fullscreen(bool on) {
    if (!s_->window || on == s_->fullscreen) return;
    if (SDL_SetWindowFullscreen(s_->window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        log_warning(std::string("Window::set_fullscreen: ") + SDL_GetError());
        return;
    }
    s_->fullscreen = on;
}

void Window::set_title(std::string_view title) {
    if (s_->window) SDL_SetWindowTitle(s_->window, std::string(title).c_str());
}

// Only sets a flag; the next poll_events turns it into one event and clears it, so several
// requests before that poll count as one.
void Window::request_close() {
    s_->close_requested = true;
}

std::string Window::video_driver() const {
    if (!s_->window) return {};
    const char* d = SDL_GetCurrentVideoDriver();
    return d ? d : "";
}

// Returns 0 when the rate is unknown, which FramePacer::set_rate replaces with its fallback.
int Window::refresh_rate() const {
    if (!s_->window) return 0;
    const int display = SDL_GetWindowDisplayIndex(s_->window);
    SDL_DisplayMode mode{};
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return std::max(mode.refresh_rate, 0);
}

FramePacer::FramePacer(int rate) {
    set_rate(rate);
}

// Zero or a negative rate selects fallback_rate, which also keeps the division below from dividing
// by zero. At 60 the period is about 16.67 ms, cut to whole clock ticks.
void FramePacer::set_rate(int rate) {
    rate_ = rate > 0 ? rate : fallback_rate;
    period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate_));
}

// Takes the current time as an argument, so the result depends only on the inputs and the period.
// At 60 frames per second, a frame that took 10 ms has about 6.67 ms left; one that took 25 ms
// gives a negative rest, returned as zero.
FramePacer::Clock::duration FramePacer::sleep_time(Clock::time_point start, Clock::time_point now) const {
    // Measured from this frame's own start, not from a running schedule: after a long frame a
    // schedule would owe several frames and run them back to back.
    const Clock::duration left = period_ - (now - start);
    return std::max(left, Clock::duration::zero());
}

// The start must come from the same Clock. sleep_for may sleep longer than asked, and the next
// frame does not make up for it.
void FramePacer::wait(Clock::time_point start) const {
    const Clock::duration left = sleep_time(start, Clock::now());
    if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
}

void Window::swap() {
    if (s_->window) SDL_GL_SwapWindow(s_->window);
}

// Events come out in SDL's order, with a requested close first and a resize last.
std::vector<WindowEvent> Window::poll_events() {
    std::vector<WindowEvent> out;
    WindowState& s = *s_;
    // Handled before the window check, so a close request is delivered even when no window is
    // open.
    if (s.close_requested) {
        s.close_requested = false;
        out.push_back(WindowEvent{});
    }
    if (!s.window) return out;

    const glm::ivec2 win = window_size();
    const glm::vec2 pixels(drawable_size());
    // Pixels per window point. A window with no area falls back to 1 instead of dividing by zero.
    const glm::vec2 per_point = win.x > 0 && win.y > 0 ? pixels / glm::vec2(win) : glm::vec2(1.0f);
    // Scales and flips y. With an 800 x 600 window and a 1600 x 1200 drawable, the mouse at (100,
    // 50) becomes (200, (600 - 50) * 2) = (200, 1100).
    auto from_window = [&](float x, float y) {
        return glm::vec2(x * per_point.x, (static_cast<float>(win.y) - y) * per_point.y);
    };

    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        WindowEvent ev;
        switch (e.type) {
            case SDL_QUIT:
            case SDL_APP_TERMINATING:
                ev.type = WindowEventType::quit;
                out.push_back(ev);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Skips mouse events that SDL made from touches, as the finger events already
                // report them.
                if (e.button.which == SDL_TOUCH_MOUSEID) break;
                ev.type = e.type == SDL_MOUSEBUTTONDOWN ? WindowEventType::pointer_down
                                                        : WindowEventType::pointer_up;
                ev.id = button_id(e.button.button);
                ev.position = from_window(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
                ev.buttons = buttons_mask(SDL_GetMouseState(nullptr, nullptr));
                s.mouse = ev.position;
                out.push_back(ev);
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which == SDL_TOUCH_MOUSEID) break;
                ev.type = WindowEventType::pointer_move;
                ev.position = from_window(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
                // A difference needs only the scale and the sign: SDL's y grows downwards and ours
                // upwards, so the window height drops out.
                ev.delta = glm::vec2(static_cast<float>(e.motion.xrel) * per_point.x,
                                     -static_cast<float>(e.motion.yrel) * per_point.y);
                ev.buttons = buttons_mask(e.motion.state);
                s.mouse = ev.position;
                out.push_back(ev);
                break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: {
                // Touch positions are fractions of the window, so they scale by the drawable
                // directly: (0.25, 0.25) on 1600 x 1200 gives (400, 900).
                const glm::vec2 pos(e.tfinger.x * pixels.x, (1.0f - e.tfinger.y) * pixels.y);
                auto it = std::find_if(s.fingers.begin(), s.fingers.end(), [&](const WindowState::Finger& f) {
                    return f.touch == e.tfinger.touchId && f.finger == e.tfinger.fingerId;
                });
                if (e.type == SDL_FINGERDOWN && it == s.fingers.end()) {
                    // Finds the lowest unused id: with 0, 1 and 2 down and 1 lifted, the next
                    // finger gets 1. A repeated down for a known finger skips this and keeps its
                    // id.
                    int id = 0;
                    while (std::any_of(s.fingers.begin(), s.fingers.end(),
                                       [id](const WindowState::Finger& f) { return f.id == id; }))
                        ++id;
                    s.fingers.push_back({e.tfinger.touchId, e.tfinger.fingerId, id, pos});
                    // push_back may move the storage and so invalidate the old iterator; the new
                    // entry is the last one.
                    it = s.fingers.end() - 1;
                }
                if (it == s.fingers.end()) break;  // moves and lifts of fingers we never saw go down
                ev.type = e.type == SDL_FINGERDOWN ? WindowEventType::finger_down
                          : e.type == SDL_FINGERUP ? WindowEventType::finger_up
                                                   : WindowEventType::finger_move;
                ev.id = it->id;
                ev.position = pos;
                // Must be worked out before the stored position is overwritten below. A new press
                // has no earlier point, so its delta is zero.
                ev.delta = e.type == SDL_FINGERDOWN ? glm::vec2(0.0f) : pos - it->position;
                // A left mouse press yields both a pointer and a finger event; this flag lets the
                // caller tell such a finger from a real one.
                ev.from_mouse = e.tfinger.touchId == SDL_MOUSE_TOUCHID;
                it->position = pos;
                // Erasing invalidates the iterator, so this comes after its last use; ev already
                // holds the id.
                if (e.type == SDL_FINGERUP) s.fingers.erase(it);
                out.push_back(ev);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                ev.type = e.type == SDL_KEYDOWN ? WindowEventType::key_down : WindowEventType::key_up;
                ev.key = key_of(e.key.keysym.sym);
                ev.key_code = static_cast<int>(e.key.keysym.sym);
                ev.repeat = e.key.repeat != 0;
                // Key repeats are ignored, or holding F11 would keep switching back and forth. The
                // key event is still passed on.
                if (ev.type == WindowEventType::key_down && ev.key == WindowKey::f11 && !ev.repeat)
                    toggle_fullscreen();
                out.push_back(ev);
                break;
            default:
                break;
        }
    }
    // Comparing sizes catches a change from whatever cause, including the F11 switch above.
    // Several changes between two polls give one resize with the final size.
    const glm::ivec2 now = drawable_size();
    if (now != s.drawable) {
        s.drawable = now;
        WindowEvent ev;
        ev.type = WindowEventType::resize;
        ev.size = now;
        out.push_back(ev);
    }
    return out;
}

namespace {

// File systems that hold no user files: a data folder there reads and writes nothing useful.
bool is_system_file_system(const std::string& path) {
    // A failed query counts as not a system folder, leaving the later checks to report trouble.
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return false;
    // The type of f_type varies by platform. Where it is a signed 32-bit value, one such as
    // 0xcafe4a11 would be negative and match no case without the cast.
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x9fa0:      // proc
        case 0x62656572:  // sysfs
        case 0x1cd1:      // devpts
        case 0x64626720:  // debugfs
        case 0x74726163:  // tracefs
        case 0x73636673:  // securityfs
        case 0x27e0eb:    // cgroup
        case 0x63677270:  // cgroup2
        case 0xcafe4a11:  // bpf
            return true;
        default:
            return false;
    }
}

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

}  // namespace

// Returns an empty string on success and otherwise the reason as text. It checks the names, walks
// down to the deepest existing folder, judges the file system there, and only then creates what is
// missing, so a path refused by those checks leaves nothing behind on disk.
std::string prepare_data_folder(const std::string& path) {
    if (path.empty()) return "empty path";
    // PATH_MAX counts the terminating zero, so the longest usable path is one byte shorter.
    if (path.size() >= PATH_MAX) return "the path is longer than " + std::to_string(PATH_MAX - 1) + " bytes";
    // Each name is checked before any system call sees it (the library's own calls throw on
    // one that is too long).
    std::vector<std::string> parts;
    // Splits at slashes and drops empty names: "a//b" gives a, then an empty piece from 2 to 2,
    // then b. Letting at reach path.size() is harmless, as the last piece is then empty.
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        if (end > at) {
            const std::string part = path.substr(at, end - at);
            if (part.size() > NAME_MAX)
                return "the name '" + part.substr(0, 16) + "...' is " + std::to_string(part.size()) +
                       " bytes long, more than " + std::to_string(NAME_MAX);
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string prefix = path[0] == '/' ? "/" : "";
    std::string deepest = path[0] == '/' ? "/" : ".";  // deepest folder that exists
    // Stays at parts.size() when the whole path exists, and the creation loop then skips every
    // part.
    std::size_t first_missing = parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Adds a slash only between names, so an absolute path grows as "/a", "/a/b" and a
        // relative one as "a", "a/b".
        prefix += (prefix.empty() || prefix.back() == '/' ? "" : "/") + parts[i];
        struct stat info {};
        if (::stat(prefix.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return "'" + prefix + "' is not a folder";
            deepest = prefix;
            continue;
        }
        if (errno == ENOTDIR) return "'" + prefix + "' lies under something that is not a folder";
        if (errno != ENOENT) return "cannot look at '" + prefix + "': " + errno_text(errno);
        // Nothing below a missing folder can exist, so the walk ends here.
        first_missing = i;
        break;
    }
    // The target may not exist yet, so its nearest existing ancestor is asked: for "/proc/x/y"
    // with no "/proc/x", that is "/proc".
    if (is_system_file_system(deepest))
        return "'" + deepest + "' is a system folder, not one for saved files";

    // Create what is missing, one name at a time; on failure remove what this call made.
    std::vector<std::string> made;
    prefix = path[0] == '/' ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        prefix += (prefix.empty() || prefix.back() == '/' ? "" : "/") + parts[i];
        if (i < first_missing) continue;
        // Mode 0700 keeps the folder to its owner. EEXIST is tolerated because another process may
        // have created the name since the walk above.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            const std::string why = "cannot create '" + prefix + "': " + errno_text(errno);
            // Goes from the deepest folder up, since rmdir removes only empty folders.
            for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
            return why;
        }
        made.push_back(prefix);
    }
    // Looks again at the final path, because a name accepted through EEXIST could be a plain file.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return "'" + path + "' is not a folder";
    // On a folder, read permission allows listing it and execute permission allows reaching what
    // is inside.
    if (::access(path.c_str(), R_OK | X_OK) != 0) return "cannot read '" + path + "': " + errno_text(errno);
    return {};
}

// Returns an empty string on failure. An override that cannot be used is an error and does not
// fall back to the per-application folder. It is prepared again on each call, so a folder deleted
// in between is recreated.
std::string system_data_folder() {
    if (!data_override().empty()) {
        if (const std::string why = prepare_data_folder(data_override()); !why.empty()) {
            log_error("system_data_folder: cannot use '" + data_override() + "': " + why);
            return {};
        }
        return data_override();
    }
    // Kept after the first success; a failure leaves it empty, so the next call asks SDL again.
    static std::string system_folder;
    if (system_folder.empty()) {
        char* p = SDL_GetPrefPath("Deadeye", "Deadeye");
        if (!p) {
            log_error(std::string("system_data_folder: no per-application folder: ") + SDL_GetError());
            return {};
        }
        // SDL's path ends in a separator, which is stripped so both sources have the same form.
        // The copy is made before SDL's buffer is freed.
        system_folder = strip_separator(p);
        SDL_free(p);
    }
    return system_folder;
}

// Only stores the path; it is checked and created when system_data_folder is next called. An empty
// path removes the override.
void set_system_data_folder(std::string path) {
    data_override() = strip_separator(std::move(path));
}

}  // namespace engine
