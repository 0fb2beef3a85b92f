// Takes a released arrow camera home in one calm move: from where it is to the main camera's
// pose over `Duration`, eased in and out, so that when it goes the view hands back to the main
// camera without a jump.
#pragma once

#include "engine/core/core.h"

class CameraReturn final : public engine::Behaviour {
public:
    float Duration = 0.5f;  ///< seconds; the camera is destroyed when it ends

private:
    void on_start() override;
    void on_update() override;

    glm::vec3 fromPosition_{0.0f};
    glm::quat fromRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    float passed_ = 0.0f;
};
