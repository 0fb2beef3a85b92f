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

void InputSystem::begin_frame(World& world) {
    if (script_) {
        const double now = world.time().unscaled_time;
        if (script_start_ < 0.0) script_start_ = now;
        script_->feed_until(now - script_start_, [this](const InputEvent& e) {
            input_.push(e);
            if (script_listener_) script_listener_(e);
        });
    }
    input_.begin_frame();
}

}  // namespace engine
