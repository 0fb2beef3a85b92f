#include "ui/EscapeEvent.h"

#include "engine/input/input.h"

void EscapeEvent::on_update() {
    const engine::InputSystem* input = engine::InputSystem::of(world());
    if (input && input->input().back_pressed()) OnEscapeClick();
}

// The actions may load a scene or destroy this object: copied first, and each runs only while
// this object still exists.
void EscapeEvent::OnEscapeClick() {
    const std::vector<engine::ControlBinding> actions = escapeEvent;
    engine::Ref<engine::Object> self = &object();
    for (const engine::ControlBinding& action : actions) {
        if (!self) return;
        action.invoke();
    }
}
