// A star burst: a copy of the effect template at the object's position, pulled to a fixed
// depth and turned to face the camera.
#pragma once

#include "engine/content/content.h"

class StarsEffect final : public engine::Behaviour {
public:
    glm::vec3 tempPosition{0.0f};
    engine::TemplateRef starsEffectTemplate;
    float starEffectZPosition = -5.0f;

    void CreateStarsEffect();
};
