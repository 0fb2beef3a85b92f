// A volume slider that starts at the volume of one audio source of a named holder object.
#pragma once

#include <string>

#include "engine/core/core.h"

class AudioSourceSlider final : public engine::Behaviour {
public:
    std::string audioSourceHolderName;
    int audioSourceIndex = 0;

private:
    void on_start() override;
};
