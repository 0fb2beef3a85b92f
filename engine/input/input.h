// Pointer, touch and key state for one frame, built from plain input events; the named
// virtual axes and buttons that on-screen controls feed; and timed scripted input for tests
// and the autoplayer. Knows nothing of SDL: the platform module turns device events into these.
#pragma once

#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/core.h"

namespace engine {

/// Keys the game and its tools read. `escape` is Escape on a desktop and the back button on
/// phones. `count` is not a key.
// clang-format off
enum class Key : std::uint8_t {
    unknown,
    up, down, left, right,
    left_shift, right_shift, left_ctrl, right_ctrl, left_alt, right_alt,
    escape, space, enter, tab, backspace,
    a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t, u, v, w, x, y, z,
    num0, num1, num2, num3, num4, num5, num6, num7, num8, num9,
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    count
};
// clang-format on

/// Lower-case name of a key as scripts write it: "up", "left_shift", "c", "escape", "f11", "0".
std::string_view key_name(Key key);
/// The key of a script name; also accepts "back" for `escape`. Empty for an unknown name.
std::optional<Key> key_from_name(std::string_view name);

enum class InputEventType : std::uint8_t { pointer_down, pointer_move, pointer_up, key_down, key_up };

/// One device event. Pointer events carry a finger (or mouse) id and a position in screen
/// pixels, origin bottom-left, y up; key events carry the key.
struct InputEvent {
    InputEventType type = InputEventType::pointer_move;
    std::int64_t pointer_id = 0;     ///< any value; ids are reused once a pointer is up
    glm::vec2 position{0.0f, 0.0f};  ///< screen pixels, origin bottom-left, y up
    Key key = Key::unknown;

    static InputEvent down(glm::vec2 at, std::int64_t id = 0) {
        return {InputEventType::pointer_down, id, at};
    }
    static InputEvent move(glm::vec2 at, std::int64_t id = 0) {
        return {InputEventType::pointer_move, id, at};
    }
    static InputEvent up(glm::vec2 at, std::int64_t id = 0) { return {InputEventType::pointer_up, id, at}; }
    static InputEvent key_down(Key k) { return {InputEventType::key_down, 0, {}, k}; }
    static InputEvent key_up(Key k) { return {InputEventType::key_up, 0, {}, k}; }
};

enum class TouchPhase : std::uint8_t { began, moved, stationary, ended };

/// A finger on the screen during this frame. An ended touch is listed for the one frame in
/// which it lifted, then dropped.
struct Touch {
    std::int64_t id = 0;
    glm::vec2 position{0.0f, 0.0f};  ///< screen pixels, origin bottom-left, y up
    glm::vec2 delta{0.0f, 0.0f};     ///< pixels moved since the previous frame; 0 when it began
    TouchPhase phase = TouchPhase::began;
};

/// Project-wide input settings.
struct InputDef {
    /// Axis units of "Mouse X" / "Mouse Y" per pixel of pointer movement, at `reference_height`.
    /// 0.002 makes a 500-pixel drag one unit: with the look's sensitivities 50 and 20 that is
    /// 50 degrees of yaw, or the full 20 degrees of pitch, for about half a 1080p screen.
    float pointer_axis_scale = 0.002f;
    /// Screen height (pixels) at which `pointer_axis_scale` holds. Once the screen size is known,
    /// movement is scaled by reference_height / height, so a drag across the same share of the
    /// screen turns the same on every phone. 0 turns the correction off.
    float reference_height = 1080.0f;
};

/// Generation-checked handle of a registered virtual axis; empty when registration failed.
struct VirtualAxisId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 is never issued
    explicit operator bool() const { return generation != 0; }
};

/// Generation-checked handle of a registered virtual button.
struct VirtualButtonId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;
    explicit operator bool() const { return generation != 0; }
};

/// Named axes and buttons fed by on-screen controls (the joystick feeds "Horizontal" and
/// "Vertical"). Reads by name give 0 / false for names nobody registered. Button presses and
/// releases, like device events, take effect at the next `begin_frame`.
class VirtualInput {
public:
    VirtualInput();
    ~VirtualInput();
    VirtualInput(const VirtualInput&) = delete;
    VirtualInput& operator=(const VirtualInput&) = delete;

    /// Registers `name` at value 0. A name already registered logs the error
    /// "There is already a virtual axis named <name> registered.", keeps the first and
    /// returns an empty handle.
    VirtualAxisId register_axis(std::string_view name);
    /// Removes the axis; stale or empty handles do nothing.
    void unregister_axis(VirtualAxisId axis);
    /// Removes the axis of that name, whoever registered it.
    void unregister_axis(std::string_view name);
    bool axis_exists(std::string_view name) const;
    /// Sets the value read from now on; stale or empty handles do nothing.
    void set_axis(VirtualAxisId axis, float value);
    /// Sets the value of a registered name; false (and nothing) when none is registered.
    bool set_axis(std::string_view name, float value);
    /// Current value; 0 when the name is not registered.
    float axis(std::string_view name) const;

    /// Registers a button; a second registration logs
    /// "There is already a virtual button named <name> registered." and returns an empty handle.
    VirtualButtonId register_button(std::string_view name);
    void unregister_button(VirtualButtonId button);
    bool button_exists(std::string_view name) const;
    /// Queues a press or release; seen from the next frame on. Stale handles do nothing.
    void press(VirtualButtonId button);
    void release(VirtualButtonId button);
    /// True during the one frame in which the press took effect.
    bool button_pressed(std::string_view name) const;
    bool button_held(std::string_view name) const;
    /// True during the one frame in which the release took effect.
    bool button_released(std::string_view name) const;

    /// Applies queued presses and releases; `Input::begin_frame` calls it.
    void begin_frame();

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// The input state of one frame. Events pushed during a frame are applied, in order, by the
/// next `begin_frame`. A press and release of the same finger, key or button inside one frame
/// are spread over two frames, so every press is seen held for at least one frame.
class Input {
public:
    explicit Input(InputDef settings = {});
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    const InputDef& settings() const;
    void set_settings(const InputDef& settings);
    /// Screen size in pixels; used to scale the pointer axes. Non-positive sizes are ignored.
    void set_screen_size(int width, int height);

    /// Queues an event for the next frame. Key events with `Key::unknown` are dropped.
    void push(const InputEvent& event);
    /// Drops events still queued and queues a release of every finger and key that is down
    /// (focus lost, app paused), so nothing stays stuck down.
    void release_all();
    /// Starts a frame: drops ended touches, applies queued events, computes deltas and axes.
    void begin_frame();
    /// Frames begun so far.
    std::uint64_t frame() const;

    /// Touches of this frame, oldest first, including those that ended this frame.
    std::span<const Touch> touches() const;
    int touch_count() const;
    /// Touch by index in `touches()`; out of range gives an ended touch at (0, 0) and a warning.
    Touch touch(int index) const;

    /// The primary pointer is the oldest finger down (the mouse on a desktop).
    bool pointer_held() const;
    /// True in the frame the primary pointer went down from no finger down.
    bool pointer_pressed() const;
    /// True in the frame the last finger lifted.
    bool pointer_released() const;
    /// Screen pixels of the primary pointer; the last known position when nothing is down.
    glm::vec2 pointer_position() const;

    /// "Mouse X" / "Mouse Y": the primary pointer's movement this frame times the axis scale
    /// (right and up positive; 0 in the frame the primary finger changes). "Horizontal" /
    /// "Vertical": arrow keys (-1, 0, 1) plus the virtual axis of that name, clamped to [-1, 1].
    /// Any other name reads its virtual axis. Unknown names read 0.
    float axis(std::string_view name) const;

    bool key_held(Key key) const;
    /// True in the one frame the key went down.
    bool key_pressed(Key key) const;
    /// True in the one frame the key came up.
    bool key_released(Key key) const;
    /// The back key (Escape / the phone's back button) went down this frame.
    bool back_pressed() const { return key_pressed(Key::escape); }

    VirtualInput& virtual_input();
    const VirtualInput& virtual_input() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

/// One timed event of a script.
struct ScriptedEvent {
    double time = 0.0;  ///< seconds since the script started
    InputEvent event;
    /// A tap on the control of this name (then `event` holds only the pointer id): whoever
    /// plays the script finds the control at that moment and presses its centre.
    std::string object;
};

/// A timeline of input events played into an `Input` at their times, through the same queue
/// as real devices. Loaded from a JSON array, e.g.
///   [{"t": 0.0, "type": "down", "x": 960, "y": 540},
///    {"t": 0.5, "type": "move", "x": 1000, "y": 560, "id": 0},
///    {"t": 1.0, "type": "up", "x": 1000, "y": 560},
///    {"t": 1.2, "type": "key_down", "key": "escape"},
///    {"t": 6.0, "type": "tap", "object": "PlayButton"}]
/// "id" (finger id, default 0) and "comment" are optional; other fields are errors. A "tap"
/// names a control instead of a position: a down and an up at its centre when it is played.
class ScriptedInput {
public:
    ScriptedInput() = default;

    /// Reads a script file. On a problem logs an error naming the file and the entry
    /// ("events.json: [3].type: ..."), stores it in `*error` when given, and returns nothing.
    static std::optional<ScriptedInput> load_file(const std::string& path, std::string* error = nullptr);
    /// Same from JSON text; `file_label` names the source in messages.
    static std::optional<ScriptedInput> parse(std::string_view json_text, std::string_view file_label,
                                              std::string* error = nullptr);

    /// Builder steps for tests; events are kept in time order (equal times in call order).
    ScriptedInput& add(double time, const InputEvent& event);
    ScriptedInput& add(ScriptedEvent event);
    ScriptedInput& down(double time, glm::vec2 at, std::int64_t id = 0);
    ScriptedInput& move(double time, glm::vec2 at, std::int64_t id = 0);
    ScriptedInput& up(double time, glm::vec2 at, std::int64_t id = 0);
    ScriptedInput& key_down(double time, Key key);
    ScriptedInput& key_up(double time, Key key);
    /// Down at `from` at time t0, `steps` evenly spaced moves reaching `to` at t1, up at t1.
    ScriptedInput& drag(double t0, double t1, glm::vec2 from, glm::vec2 to, int steps = 10,
                        std::int64_t id = 0);
    /// Key down at t0, up at t1.
    ScriptedInput& tap_key(double t0, double t1, Key key);
    /// A tap on the control named `object` at `time`.
    ScriptedInput& tap(double time, std::string object, std::int64_t id = 0);

    /// Pushes every not yet fed event with time <= t into `input`; returns how many. Taps need
    /// the interface to find their control: here they are skipped with an error line.
    int feed_until(Input& input, double t);
    /// Same, handing each event (taps included) to `sink` instead.
    int feed_until(double t, const std::function<void(const ScriptedEvent&)>& sink);
    /// Starts again from the first event.
    void rewind() { next_ = 0; }
    bool done() const { return next_ >= events_.size(); }
    /// Time of the last event, 0 when empty.
    double duration() const { return events_.empty() ? 0.0 : events_.back().time; }
    const std::vector<ScriptedEvent>& events() const { return events_; }

private:
    std::vector<ScriptedEvent> events_;
    std::size_t next_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The world's input

/// Owns the world's Input and starts its frame first thing each frame; optionally plays a
/// scripted input timeline into it by real time since play() (headless runs: fixed frames).
class InputSystem final : public System {
public:
    /// The world's system, or null.
    static InputSystem* of(const World& world);

    Input& input() { return input_; }
    const Input& input() const { return input_; }
    /// Plays `script` from the next frame on (replacing one playing).
    void play(ScriptedInput script);
    /// Also hands every scripted event to `listener` (the UI router takes the pointers, so a
    /// script presses buttons exactly as a finger does).
    void set_script_listener(std::function<void(const InputEvent&)> listener) {
        script_listener_ = std::move(listener);
    }
    /// Finds a control for a scripted tap: its centre in screen pixels, or nothing with the
    /// reason in `why`. A tap becomes a down and an up there, through the same path as a finger.
    using ControlLocator = std::function<std::optional<glm::vec2>(std::string_view name, std::string& why)>;
    void set_control_locator(ControlLocator locator) { locator_ = std::move(locator); }
    bool playing() const { return script_.has_value() && !script_->done(); }

    void begin_frame(World& world) override;

private:
    Input input_;
    std::optional<ScriptedInput> script_;
    void feed(const InputEvent& e);
    void tap(const ScriptedEvent& e);
    std::function<void(const InputEvent&)> script_listener_;
    ControlLocator locator_;
    double script_start_ = -1.0;
};

}  // namespace engine
