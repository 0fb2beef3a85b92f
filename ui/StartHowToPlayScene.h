// The how-to-play screen's start: page 1 shows, whatever page the last visit ended on.
#pragma once

#include "engine/core/core.h"

class StartHowToPlayScene final : public engine::Behaviour {
private:
    void on_start() override;
};
