/*
 * Keeps named axes and buttons in slots and turns queued presses and releases into pressed, held
 * and released flags. Registration returns a handle of index and generation; calls that take a
 * handle check both through resolve, while calls that take a name search the live slots. Slots are
 * marked free and reused but not erased, so an index stays within its vector. press and release
 * only queue, so begin_frame has to run before the button queries show a change.
 */
#include <algorithm>
#include <string>

#include "engine/core/log.h"
#include "engine/input/input.h"

// Design notes.
//
// A handful of axes and buttons live at once (the joystick's two, "Jump"), so slots are a
// plain vector searched by name. Each slot carries a generation that changes when it is
// unregistered: a control that lost the registration race, or was disabled, holds a handle that
// no longer matches and its writes go nowhere instead of into someone else's axis.
//
// Axis values are immediate (a joystick drag is continuous). Button presses and releases are
// events, queued and applied by begin_frame with the same one-change-per-frame rule as keys.

namespace engine {
namespace {

// Skips 0 on wrap-around: 0xFFFFFFFF is followed by 1, so a slot's generation is never 0.
std::uint32_t next_generation(std::uint32_t g) {
    return g + 1 == 0 ? 1 : g + 1;
}

}  // namespace

struct VirtualInput::State {
    struct AxisSlot {
        std::string name;
        float value = 0.0f;
        std::uint32_t generation = 1;
        bool live = false;
    };
    // held lasts from press to release, while pressed and released last until the next
    // begin_frame. The two are never both set in one frame.
    struct ButtonSlot {
        std::string name;
        std::uint32_t generation = 1;
        bool live = false;
        bool held = false;
        bool pressed = false;
        bool released = false;
    };
    // Stores the handle, not a slot pointer, because the vector may grow and the button may be
    // unregistered before the event is applied.
    struct ButtonEvent {
        VirtualButtonId button;
        bool down = false;
    };

    std::vector<AxisSlot> axes;
    std::vector<ButtonSlot> buttons;
    std::vector<ButtonEvent> queue;

    // A free slot keeps its old name, so live must be tested too. The returned pointer is good
    // only until the vector grows.
    template <class Slots>
    static auto* find(Slots& slots, std::string_view name) {
        auto it =
            std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.live && s.name == name; });
        return it == slots.end() ? nullptr : &*it;
    }

    // A handle with index 2 and generation 1 stops matching once slot 2 is unregistered and moves
    // to generation 2. The cast gives both returns the same deduced type.
    template <class Slots, class Handle>
    static auto* resolve(Slots& slots, Handle h) {
        if (!h || h.index >= slots.size()) return static_cast<decltype(&slots[0])>(nullptr);
        auto& s = slots[h.index];
        return s.live && s.generation == h.generation ? &s : nullptr;
    }

    // Leaves the generation as it is, so handles of an earlier owner stay stale. The slot is not
    // live yet; the caller must mark it before taking another, or the same index comes back.
    template <class Slots>
    static std::uint32_t take_slot(Slots& slots) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].live) return static_cast<std::uint32_t>(i);
        }
        slots.emplace_back();
        return static_cast<std::uint32_t>(slots.size() - 1);
    }
};

VirtualInput::VirtualInput() : state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it.
VirtualInput::~VirtualInput() = default;

// The first owner of a name keeps it. A second registration is logged and gets an empty handle.
VirtualAxisId VirtualInput::register_axis(std::string_view name) {
    State& s = *state_;
    if (State::find(s.axes, name)) {
        log_error("There is already a virtual axis named " + std::string(name) + " registered.");
        return {};
    }
    std::uint32_t i = State::take_slot(s.axes);
    auto& slot = s.axes[i];
    slot.name = std::string(name);
    slot.value = 0.0f;
    slot.live = true;
    return {i, slot.generation};
}

// The generation changes on release, not on reuse, so the old handle fails both while the slot is
// free and after someone else takes it.
void VirtualInput::unregister_axis(VirtualAxisId axis) {
    if (auto* slot = State::resolve(state_->axes, axis)) {
        slot->live = false;
        slot->generation = next_generation(slot->generation);
    }
}

void VirtualInput::unregister_axis(std::string_view name) {
    if (auto* slot = State::find(state_->axes, name)) {
        slot->live = false;
        slot->generation = next_generation(slot->generation);
    }
}

bool VirtualInput::axis_exists(std::string_view name) const {
    return State::find(state_->axes, name) != nullptr;
}

// The value is stored as given, without clamping.
void VirtualInput::set_axis(VirtualAxisId axis, float value) {
    if (auto* slot = State::resolve(state_->axes, axis)) slot->value = value;
}

bool VirtualInput::set_axis(std::string_view name, float value) {
    auto* slot = State::find(state_->axes, name);
    if (!slot) return false;
    slot->value = value;
    return true;
}

// An unknown axis reads 0, just like one at rest; axis_exists tells them apart.
float VirtualInput::axis(std::string_view name) const {
    const auto* slot = State::find(state_->axes, name);
    return slot ? slot->value : 0.0f;
}

VirtualButtonId VirtualInput::register_button(std::string_view name) {
    State& s = *state_;
    if (State::find(s.buttons, name)) {
        log_error("There is already a virtual button named " + std::string(name) + " registered.");
        return {};
    }
    std::uint32_t i = State::take_slot(s.buttons);
    auto& slot = s.buttons[i];
    slot.name = std::string(name);
    slot.live = true;
    // A reused slot must not inherit a held button. Events still queued by its former owner carry
    // the old generation, and begin_frame drops them.
    slot.held = slot.pressed = slot.released = false;
    return {i, slot.generation};
}

// Unregistering a held button gives no released frame, since queries by name no longer find it.
void VirtualInput::unregister_button(VirtualButtonId button) {
    if (auto* slot = State::resolve(state_->buttons, button)) {
        slot->live = false;
        slot->generation = next_generation(slot->generation);
    }
}

bool VirtualInput::button_exists(std::string_view name) const {
    return State::find(state_->buttons, name) != nullptr;
}

void VirtualInput::press(VirtualButtonId button) {
    if (State::resolve(state_->buttons, button)) state_->queue.push_back({button, true});
}

void VirtualInput::release(VirtualButtonId button) {
    if (State::resolve(state_->buttons, button)) state_->queue.push_back({button, false});
}

bool VirtualInput::button_pressed(std::string_view name) const {
    const auto* slot = State::find(state_->buttons, name);
    return slot && slot->pressed;
}

bool VirtualInput::button_held(std::string_view name) const {
    const auto* slot = State::find(state_->buttons, name);
    return slot && slot->held;
}

bool VirtualInput::button_released(std::string_view name) const {
    const auto* slot = State::find(state_->buttons, name);
    return slot && slot->released;
}

// Applies queued events in order, with at most one change per button. Down, up, down queued
// together give pressed in the first frame, released in the second and pressed again in the third.
void VirtualInput::begin_frame() {
    State& s = *state_;
    for (auto& b : s.buttons) b.pressed = b.released = false;
    std::vector<State::ButtonEvent> waiting;
    // Once one event of a button has to wait, its later ones must wait too. Otherwise, in down,
    // up, down, the second down would find the button held, count as done and be lost.
    std::vector<std::uint32_t> blocked;
    for (const auto& e : s.queue) {
        auto* slot = State::resolve(s.buttons, e.button);
        if (!slot) continue;  // unregistered since
        bool is_blocked = std::find(blocked.begin(), blocked.end(), e.button.index) != blocked.end();
        bool applied = false;
        if (!is_blocked) {
            if (e.down) {
                // A repeated down is used up without setting pressed again.
                if (slot->held) {
                    applied = true;
                } else if (!slot->released) {
                    slot->held = slot->pressed = true;
                    applied = true;
                }
            } else {
                if (!slot->held) {
                    applied = true;
                } else if (!slot->pressed) {
                    slot->held = false;
                    slot->released = true;
                    applied = true;
                }
            }
        }
        if (!applied) {
            if (!is_blocked) blocked.push_back(e.button.index);
            waiting.push_back(e);
        }
    }
    s.queue = std::move(waiting);
}

}  // namespace engine
