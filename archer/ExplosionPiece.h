// A piece of a shattered mesh: shrinks to nothing over its last half second, then goes.
#pragma once

#include "engine/core/core.h"

class ExplosionPiece final : public engine::Behaviour {
public:
    float lifetime = 2.5f;  ///< seconds before it starts to shrink
    float shrinkTime = 0.5f;

private:
    void on_update() override;
    float age_ = 0.0f;
    glm::vec3 start_scale_{-1.0f};
};
