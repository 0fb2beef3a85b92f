// The start-up logo scene: opens "Main" once `sleepTime` seconds have passed.
#pragma once

#include "engine/core/core.h"

class Logo final : public engine::Behaviour {
public:
    float sleepTime = 5.0f;  ///< seconds

    /// Loads "Main" through the engine's scene loader (called by name after sleepTime).
    void LoadMainScene();

private:
    void on_start() override;
};
