// A camera that turns smoothly to look at a target, and returns to its own pose when asked to
// stop following.
#pragma once

#include "engine/core/core.h"

class FollowCam final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> m_target;
    float m_smooth = 1.0f;
    glm::vec3 m_lastTargetPosition{0.0f};
    glm::vec3 m_defaultPosition{0.0f};
    glm::quat m_defaultRotation{1.0f, 0.0f, 0.0f, 0.0f};

    /// On: follow. Off: back to the default pose, and the behaviour is disabled.
    void Follow(bool on);
    void SetTarget(engine::Ref<engine::Object> obj);
    /// A character took control: follow its camera target, or the character itself.
    void OnChangeCharControl(engine::Ref<engine::Object> character);

private:
    void on_start() override;
    void on_update() override;
};
