// A yes/no confirmation over the dimming overlay: shown at scale 1 with its pop-in, hidden at
// scale 0 with its pop-out. Its buttons are named "YesButton" and "NoButton".
#pragma once

#include "engine/animation/animation.h"

class ConfirmDialog final : public engine::Behaviour {
public:
    engine::Ref<engine::AnimatorComponent> animator;           ///< the dialog's; its own object's when unset
    engine::Ref<engine::AnimatorComponent> blackAreaAnimator;  ///< the overlay's; "BlackArea" when unset

    void Show();
    void Hide();
    void ResetAnimationParameters();

private:
    void on_start() override;
    void FindParts();
};
