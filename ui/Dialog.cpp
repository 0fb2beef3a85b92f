/*
 * `_isOpened` flips when an animation starts, not when it ends, so Close works while the dialog is
 * still opening. Open and Close switch the animator on; the Complete calls switch it off again.
 */
#include "ui/Dialog.h"

engine::Object& Dialog::root() {
    engine::Object* r = dialogRoot.get();
    return r ? *r : object();
}

engine::AnimatorComponent* Dialog::animator(bool enabled) {
    auto* a = object().get_component<engine::AnimatorComponent>();
    if (a) a->set_enabled(enabled);
    return a;
}

void Dialog::Open() {
    if (_isOpened) return;
    // CloseComplete may have left the root inactive, so it is woken before the animation starts.
    root().set_active(true);
    if (engine::AnimatorComponent* a = animator(true)) a->cross_fade("dialog_open", 0.0f);
    _isOpened = true;
}

void Dialog::OpenComplete() {
    animator(false);
}

void Dialog::Close() {
    if (!_isOpened) return;
    if (engine::AnimatorComponent* a = animator(true)) a->cross_fade("dialog_hide", 0.0f);
    _isOpened = false;
}

void Dialog::CloseComplete() {
    root().set_active(false);
    animator(false);
}
