// The clips of the music player "Music": the in-level track and the menu track.
#pragma once

#include "engine/content/content.h"

class LoadMusic final : public engine::Behaviour {
public:
    engine::ClipRef GameMusic;
    engine::ClipRef MenuMusic;
};
