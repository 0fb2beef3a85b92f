// Kick switches for controls: set the controller booleans "FootAttack" and "Attack01".
#pragma once

#include "engine/animation/animation.h"

class AttakFootScript final : public engine::Behaviour {
public:
    engine::Ref<engine::AnimatorComponent> m_Animator;

    void AttakFootPlay();
    void AttakFootStop();
    void Attak01Play();
    void Attak01Stop();

private:
    void on_start() override;
    void Set(const char* parameter, bool value);
};
