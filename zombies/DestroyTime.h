// Removes its object a fixed time after its first frame.
#pragma once

#include "engine/core/core.h"

class DestroyTime final : public engine::Behaviour {
public:
    float m_lifeTime = 0.0f;  ///< seconds

private:
    void on_start() override;
};
