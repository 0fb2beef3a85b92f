// Arrow-key steering of a navigation agent with a chase camera, for character scenes.
#pragma once

#include "engine/navigation/navigation.h"

class RoleController final : public engine::Behaviour {
public:
    glm::vec3 off{1.0f, 1.0f, 1.0f};  ///< camera offset from the body
    engine::Ref<engine::NavAgent> agent;

private:
    void on_start() override;
    void on_update() override;
    void on_late_update() override;
};
