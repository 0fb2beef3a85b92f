// The win dialog of the in-level scene: the zone report against the number of zombies, the
// level score, and the stars lit one after another with a sound. It plays the menu track while
// open and the in-level track otherwise.
#pragma once

#include "engine/animation/animation.h"
#include "engine/ui/ui.h"
#include "progress/StarsNumber.h"

class WinDialog final : public engine::Behaviour {
public:
    static inline engine::Ref<WinDialog> instance;

    StarsNumber starsNumber = StarsNumber::ZERO;
    engine::ClipRef starSoundEffect;
    engine::Ref<engine::AnimatorComponent> winDialogAnimator;
    engine::Ref<engine::Image> winDialogSpriteImage;
    engine::Ref<engine::AnimatorComponent> firstStarFading;
    engine::Ref<engine::AnimatorComponent> secondStarFading;
    engine::Ref<engine::AnimatorComponent> thirdStarFading;

    /// Opens the dialog for a won level; without the dialog's controller it only stores the stars.
    void Show(StarsNumber stars);
    /// Closes it: the star reveal stops, the stars go out, the in-level track plays.
    void Hide();
    /// The star reveal: one star every 0.5 s, each with the star sound.
    engine::Routine FadeStars();

private:
    void on_create() override;
    void on_enable() override;
    void on_start() override;
    /// Starts the reveal; the dialog's appear animation sends this when it has finished.
    void StartFadeStars();
    void Reveal(engine::AnimatorComponent* star);
    void SwitchMusic(bool menu);
    void FindParts();

    friend void register_game_ui_types();
};
