/*
 * Keeps a value between 0 and 1 and rebuilds the whole row of marks after each change, so no mark
 * is carried over from the last drawing.
 */
#include "ui/StepperButtons.h"

#include <algorithm>

#include "engine/ui/ui.h"

void StepperButtons::on_start() {
    updateValue();
}

void StepperButtons::Increase() {
    value = std::min(value + step, 1.0f);
    updateValue();
}

void StepperButtons::Decrease() {
    value = std::max(value - step, 0.0f);
    updateValue();
}

void StepperButtons::updateValue() {
    engine::Object* container = panel.get();
    if (!container || stepperView.name.empty()) return;
    engine::Object* parent = container->parent();
    const auto* parent_rect = parent ? parent->get_component<engine::UiRect>() : nullptr;
    const float W = parent_rect ? parent_rect->size().x : 0.0f;
    // Walks a copy of the child list, since destroying children may change the original.
    for (engine::Object* old : std::vector<engine::Object*>(container->children())) world().destroy(*old);

    // The mark's width is read from a first copy, which stays when at least one mark is drawn.
    engine::Object* first = world().instantiate(stepperView.name, container);
    if (!first) return;  // an unknown template is logged by the content library
    const auto* mark_rect = first->get_component<engine::UiRect>();
    const float w = mark_rect ? mark_rect->size().x : 0.0f;
    const int b = w > 0.0f ? static_cast<int>(W / w) : 0;
    // Rounds down, so a partly earned place stays empty: 0.55 of 10 places draws 5 marks.
    const int n = static_cast<int>(std::clamp(value, 0.0f, 1.0f) * static_cast<float>(b));
    if (n == 0) {
        world().destroy(*first);
        return;
    }
    // Centre of the first place: half a mark plus half the unused width. With W 100 and w 30, 3
    // places fit and the marks sit at 20, 50 and 80.
    const float left = w * 0.5f + (W - w * static_cast<float>(b)) * 0.5f;
    for (int i = 0; i < n; ++i) {
        engine::Object* mark = i == 0 ? first : world().instantiate(stepperView.name, container);
        if (!mark) return;
        mark->set_active(true);
        mark->set_local_position(glm::vec3(left + w * static_cast<float>(i), 0.0f, 0.0f));
    }
}
