/*
 * Show and Hide switch the dialog between scale 1 and 0 and leave its active state alone. Both
 * look up missing animators first, then drive the overlay and the dialog; either may be absent and
 * the other still runs.
 */
#include "ui/ConfirmDialog.h"

void ConfirmDialog::on_start() {
    FindParts();
}

// Also from Show and Hide: a dialog opened in the frame its scene loaded has not had its first
// frame yet.
void ConfirmDialog::FindParts() {
    // Only empty references are filled, so one set beforehand is kept.
    if (!animator) animator = object().get_component<engine::AnimatorComponent>();
    if (!blackAreaAnimator)
        if (engine::Object* overlay = world().find("BlackArea"))
            blackAreaAnimator = overlay->get_component<engine::AnimatorComponent>();
}

void ConfirmDialog::Show() {
    FindParts();
    if (engine::AnimatorComponent* overlay = blackAreaAnimator.get()) overlay->set_trigger("Running");
    object().set_local_scale(glm::vec3(1.0f));
    if (engine::AnimatorComponent* a = animator.get()) {
        // The opposite parameter is cleared first, so a leftover "Off" does not compete with "On".
        a->set_bool("Off", false);
        a->set_trigger("On");
    }
}

void ConfirmDialog::Hide() {
    FindParts();
    if (engine::AnimatorComponent* overlay = blackAreaAnimator.get()) overlay->set_bool("Running", false);
    object().set_local_scale(glm::vec3(0.0f));
    if (engine::AnimatorComponent* a = animator.get()) {
        a->set_bool("On", false);
        a->set_trigger("Off");
    }
}

void ConfirmDialog::ResetAnimationParameters() {
    if (engine::AnimatorComponent* a = animator.get()) {
        a->set_bool("On", false);
        a->set_bool("Off", false);
    }
}
