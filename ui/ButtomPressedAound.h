// The click sound of buttons: the audio source of the active object "ButtonPressedEffect" (on the
// shared canvas), played from its start. UIEvents.ButtonPressed plays the same sound.
#pragma once

#include "engine/core/core.h"

class ButtomPressedAound final : public engine::Behaviour {
public:
    void _ButtonPressed();
    /// Plays the click in `world`; nothing when no active "ButtonPressedEffect" is there.
    static void PlayClick(engine::World& world);
};
