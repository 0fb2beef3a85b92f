// The effect clips of the scene object "SoundEffect": the arrow release and the arrow hit.
#pragma once

#include "engine/content/content.h"

class LoadSoundEffect final : public engine::Behaviour {
public:
    engine::ClipRef audioArrowShot;  ///< played when an arrow is released
    engine::ClipRef audioZombieHit;  ///< played on arrow hits
};
