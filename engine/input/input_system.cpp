#include "engine/input/input.h"

namespace engine {

InputSystem* InputSystem::of(const World& world) {
    return world.get_system<InputSystem>();
}

void InputSystem::play(ScriptedInput script) {
    script_ = std::move(script);
    script_->rewind();
    script_start_ = -1.0;
}

void InputSystem::feed(const InputEvent& e) {
    input_.push(e);
    if (script_listener_) script_listener_(e);
}

// The control is looked up when the tap is due, so the script works at any window size and
// whatever the scene looks like by then; a control that is not there is named, never guessed.
void InputSystem::tap(const ScriptedEvent& e) {
    std::string why = "no interface to find controls in";
    std::optional<glm::vec2> at = locator_ ? locator_(e.object, why) : std::nullopt;
    if (!at) {
        log_error("input script: tap \"" + e.object + "\" at " + std::to_string(e.time) + " s: " + why);
        return;
    }
    feed(InputEvent::down(*at, e.event.pointer_id));
    feed(InputEvent::up(*at, e.event.pointer_id));
}

void InputSystem::begin_frame(World& world) {
    if (script_) {
        const double now = world.time().unscaled_time;
        if (script_start_ < 0.0) script_start_ = now;
        script_->feed_until(now - script_start_, [this](const ScriptedEvent& e) {
            if (!e.object.empty())
                tap(e);
            else
                feed(e.event);
        });
    }
    input_.begin_frame();
}

}  // namespace engine
