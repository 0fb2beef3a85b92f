#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/log.h"

// Design notes.
//
// Events are queued as they arrive and applied at the start of the next frame, so every
// behaviour of a frame sees the same state whatever it runs in. Within one batch, an event
// that would undo a change of the same batch (a finger lifting in the frame it touched, a key
// released in the frame it went down, a finger touching again in the frame it lifted) blocks
// its channel: that event and every later one of the same finger or key wait for the next
// frame. Other channels go on. This is what keeps a quick tap visible as "began" in one frame
// and "ended" in the next, and a quick key press as pressed-then-released.
//
// The primary pointer is the oldest finger down. "Mouse X"/"Mouse Y" follow it; when the
// oldest finger lifts and another takes over, that frame reads 0 so the view does not jump by
// the distance between the two fingers. Pointer moves with no finger down (a hovering mouse)
// only update the last known position and the axes while nothing is down.

namespace engine {
namespace {

constexpr std::size_t key_count = static_cast<std::size_t>(Key::count);

// clang-format off
constexpr std::array<std::string_view, key_count> key_names = {
    "unknown",
    "up", "down", "left", "right",
    "left_shift", "right_shift", "left_ctrl", "right_ctrl", "left_alt", "right_alt",
    "escape", "space", "enter", "tab", "backspace",
    "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12",
};
// clang-format on

std::size_t key_index(Key key) {
    auto i = static_cast<std::size_t>(key);
    return i < key_count ? i : 0;
}

}  // namespace

std::string_view key_name(Key key) {
    return key_names[key_index(key)];
}

std::optional<Key> key_from_name(std::string_view name) {
    if (name == "back") return Key::escape;
    for (std::size_t i = 1; i < key_count; ++i) {
        if (key_names[i] == name) return static_cast<Key>(i);
    }
    return std::nullopt;
}

struct Input::State {
    InputDef settings;
    int screen_height = 0;
    std::uint64_t frame = 0;

    std::vector<InputEvent> queue;
    std::vector<Touch> touches;       // oldest first
    std::vector<glm::vec2> previous;  // position of each touch at the end of the last frame

    bool held = false;
    bool was_held = false;
    std::optional<std::int64_t> primary_id;
    std::optional<std::int64_t> previous_primary_id;
    glm::vec2 last_position{0.0f, 0.0f};
    glm::vec2 pointer_axes{0.0f, 0.0f};

    bool hover_known = false;
    glm::vec2 hover_position{0.0f, 0.0f};
    glm::vec2 hover_delta{0.0f, 0.0f};

    std::array<bool, key_count> key_held{};
    std::array<bool, key_count> key_pressed{};
    std::array<bool, key_count> key_released{};

    VirtualInput virtual_input;

    int find_touch(std::int64_t id) const {
        for (std::size_t i = 0; i < touches.size(); ++i) {
            if (touches[i].id == id) return static_cast<int>(i);
        }
        return -1;
    }

    void hover(glm::vec2 at) {
        if (hover_known) hover_delta += at - hover_position;
        hover_position = at;
        hover_known = true;
        last_position = at;
    }

    // Applies one pointer event; false when it must wait for the next frame.
    bool apply_pointer(const InputEvent& e) {
        int i = find_touch(e.pointer_id);
        Touch* t = i >= 0 ? &touches[static_cast<std::size_t>(i)] : nullptr;
        switch (e.type) {
            case InputEventType::pointer_down:
                if (t && t->phase == TouchPhase::ended) return false;
                if (t) {  // a repeated down of a finger already down: take it as a move
                    t->position = e.position;
                    return true;
                }
                touches.push_back({e.pointer_id, e.position, {0.0f, 0.0f}, TouchPhase::began});
                previous.push_back(e.position);
                hover_known = false;
                return true;
            case InputEventType::pointer_move:
                if (t && t->phase != TouchPhase::ended) {
                    t->position = e.position;
                } else {
                    hover(e.position);
                }
                return true;
            case InputEventType::pointer_up:
                if (!t || t->phase == TouchPhase::ended) return true;  // unknown finger: ignore
                if (t->phase == TouchPhase::began) return false;
                t->position = e.position;
                t->phase = TouchPhase::ended;
                return true;
            default:
                return true;
        }
    }

    bool apply_key(const InputEvent& e) {
        std::size_t k = key_index(e.key);
        if (k == 0) return true;
        if (e.type == InputEventType::key_down) {
            if (key_held[k]) return true;  // auto-repeat
            if (key_released[k]) return false;
            key_held[k] = true;
            key_pressed[k] = true;
        } else {
            if (!key_held[k]) return true;
            if (key_pressed[k]) return false;
            key_held[k] = false;
            key_released[k] = true;
        }
        return true;
    }

    void apply_queue() {
        std::vector<InputEvent> waiting;
        std::vector<std::int64_t> blocked_pointers;
        std::array<bool, key_count> blocked_keys{};
        for (const InputEvent& e : queue) {
            bool is_key = e.type == InputEventType::key_down || e.type == InputEventType::key_up;
            if (is_key) {
                std::size_t k = key_index(e.key);
                if (blocked_keys[k] || !apply_key(e)) {
                    blocked_keys[k] = true;
                    waiting.push_back(e);
                }
            } else {
                bool blocked = std::find(blocked_pointers.begin(), blocked_pointers.end(), e.pointer_id) !=
                               blocked_pointers.end();
                if (blocked || !apply_pointer(e)) {
                    if (!blocked) blocked_pointers.push_back(e.pointer_id);
                    waiting.push_back(e);
                }
            }
        }
        queue = std::move(waiting);
    }

    void begin_frame() {
        ++frame;
        // Ended touches had their frame; the rest start out stationary.
        for (std::size_t i = touches.size(); i-- > 0;) {
            if (touches[i].phase == TouchPhase::ended) {
                touches.erase(touches.begin() + static_cast<std::ptrdiff_t>(i));
                previous.erase(previous.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        for (std::size_t i = 0; i < touches.size(); ++i) {
            previous[i] = touches[i].position;
            touches[i].phase = TouchPhase::stationary;
        }
        key_pressed.fill(false);
        key_released.fill(false);
        hover_delta = {0.0f, 0.0f};

        apply_queue();

        for (std::size_t i = 0; i < touches.size(); ++i) {
            Touch& t = touches[i];
            if (t.phase == TouchPhase::began) {
                t.delta = {0.0f, 0.0f};
                continue;
            }
            t.delta = t.position - previous[i];
            if (t.phase == TouchPhase::stationary && (t.delta.x != 0.0f || t.delta.y != 0.0f)) {
                t.phase = TouchPhase::moved;
            }
        }

        was_held = held;
        previous_primary_id = primary_id;
        const Touch* primary = nullptr;
        for (const Touch& t : touches) {
            if (t.phase != TouchPhase::ended) {
                primary = &t;
                break;
            }
        }
        held = primary != nullptr;
        if (!primary && !touches.empty()) primary = &touches.front();  // lifted this frame
        primary_id = primary ? std::optional<std::int64_t>(primary->id) : std::nullopt;

        glm::vec2 moved{0.0f, 0.0f};
        if (primary) {
            last_position = primary->position;
            if (previous_primary_id == primary->id) moved = primary->delta;
            if (!held) primary_id.reset();  // a new finger after this one is a fresh start
        } else {
            moved = hover_delta;
        }
        float scale = settings.pointer_axis_scale;
        if (settings.reference_height > 0.0f && screen_height > 0) {
            scale *= settings.reference_height / static_cast<float>(screen_height);
        }
        pointer_axes = moved * scale;

        virtual_input.begin_frame();
    }
};

Input::Input(InputDef settings) : state_(std::make_unique<State>()) {
    state_->settings = settings;
}
Input::~Input() = default;

const InputDef& Input::settings() const {
    return state_->settings;
}
void Input::set_settings(const InputDef& settings) {
    state_->settings = settings;
}

void Input::set_screen_size(int width, int height) {
    if (width <= 0 || height <= 0) {
        log_warning("Input::set_screen_size: ignoring size " + std::to_string(width) + " x " +
                    std::to_string(height));
        return;
    }
    state_->screen_height = height;
}

void Input::push(const InputEvent& event) {
    bool is_key = event.type == InputEventType::key_down || event.type == InputEventType::key_up;
    if (is_key && key_index(event.key) == 0) return;
    state_->queue.push_back(event);
}

void Input::release_all() {
    State& s = *state_;
    s.queue.clear();
    for (const Touch& t : s.touches) {
        if (t.phase != TouchPhase::ended) s.queue.push_back(InputEvent::up(t.position, t.id));
    }
    for (std::size_t k = 1; k < key_count; ++k) {
        if (s.key_held[k]) s.queue.push_back(InputEvent::key_up(static_cast<Key>(k)));
    }
}

void Input::begin_frame() {
    state_->begin_frame();
}
std::uint64_t Input::frame() const {
    return state_->frame;
}

std::span<const Touch> Input::touches() const {
    return state_->touches;
}
int Input::touch_count() const {
    return static_cast<int>(state_->touches.size());
}

Touch Input::touch(int index) const {
    if (index < 0 || index >= touch_count()) {
        log_warning("Input::touch: index " + std::to_string(index) + " out of range (" +
                    std::to_string(touch_count()) + " touches)");
        return Touch{0, {0.0f, 0.0f}, {0.0f, 0.0f}, TouchPhase::ended};
    }
    return state_->touches[static_cast<std::size_t>(index)];
}

bool Input::pointer_held() const {
    return state_->held;
}
bool Input::pointer_pressed() const {
    return state_->held && !state_->was_held;
}
bool Input::pointer_released() const {
    return !state_->held && state_->was_held;
}
glm::vec2 Input::pointer_position() const {
    return state_->last_position;
}

float Input::axis(std::string_view name) const {
    const State& s = *state_;
    if (name == "Mouse X") return s.pointer_axes.x;
    if (name == "Mouse Y") return s.pointer_axes.y;
    auto keys = [&](Key minus, Key plus) {
        return (s.key_held[key_index(plus)] ? 1.0f : 0.0f) - (s.key_held[key_index(minus)] ? 1.0f : 0.0f);
    };
    if (name == "Horizontal")
        return std::clamp(keys(Key::left, Key::right) + s.virtual_input.axis(name), -1.0f, 1.0f);
    if (name == "Vertical")
        return std::clamp(keys(Key::down, Key::up) + s.virtual_input.axis(name), -1.0f, 1.0f);
    return s.virtual_input.axis(name);
}

bool Input::key_held(Key key) const {
    return key_index(key) != 0 && state_->key_held[key_index(key)];
}
bool Input::key_pressed(Key key) const {
    return key_index(key) != 0 && state_->key_pressed[key_index(key)];
}
bool Input::key_released(Key key) const {
    return key_index(key) != 0 && state_->key_released[key_index(key)];
}

VirtualInput& Input::virtual_input() {
    return state_->virtual_input;
}
const VirtualInput& Input::virtual_input() const {
    return state_->virtual_input;
}

}  // namespace engine
