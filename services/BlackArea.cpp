#include "services/BlackArea.h"

void BlackArea::Show() {
    if (blackAreaAnimator) blackAreaAnimator->set_trigger("Running");
}

void BlackArea::Hide() {
    if (blackAreaAnimator) blackAreaAnimator->set_bool("Running", false);
}

void BlackArea::on_create() {
    if (!blackAreaAnimator) blackAreaAnimator = object().get_component<engine::AnimatorComponent>();
}

// The overlay starts hidden each time its object becomes active.
void BlackArea::on_enable() {
    Hide();
}
