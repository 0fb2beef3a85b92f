#include "services/BlackArea.h"

#include "engine/ui/ui.h"

namespace {

// The overlay takes touches only while it is shown: fading out and hidden, it lets them through
// to the controls below.
void take_touches(bool shown) {
    engine::AnimatorComponent* animator = BlackArea::blackAreaAnimator.get();
    if (auto* image = animator ? animator->object().get_component<engine::Image>() : nullptr)
        image->raycast_target = shown;
}

}  // namespace

void BlackArea::Show() {
    if (!blackAreaAnimator) return;
    blackAreaAnimator->set_trigger("Running");
    take_touches(true);
}

void BlackArea::Hide() {
    if (!blackAreaAnimator) return;
    blackAreaAnimator->set_bool("Running", false);
    take_touches(false);
}

void BlackArea::on_create() {
    if (!blackAreaAnimator) blackAreaAnimator = object().get_component<engine::AnimatorComponent>();
}

// The overlay starts hidden each time its object becomes active.
void BlackArea::on_enable() {
    Hide();
}
