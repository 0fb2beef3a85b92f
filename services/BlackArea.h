// The dimming overlay "BlackArea": its controller fades a dark layer in behind whatever panel
// is open. Class-level Show and Hide act on the current scene's overlay, so any subsystem can
// dim the screen without a reference to it.
#pragma once

#include "engine/animation/animation.h"

class BlackArea final : public engine::Behaviour {
public:
    /// The controller of the current scene's overlay; a newly loaded scene's overlay takes over
    /// once the previous one has gone.
    static inline engine::Ref<engine::AnimatorComponent> blackAreaAnimator;

    /// Fires "Running" on the overlay's controller, and the overlay takes touches; nothing
    /// without an overlay.
    static void Show();
    /// Clears "Running"; one Hide hides whatever number of Shows came before. From here on,
    /// through the fade-out, touches pass to the controls below.
    static void Hide();

private:
    void on_create() override;
    void on_enable() override;
};
