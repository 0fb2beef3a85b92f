// Punch switches for controls: set the controller boolean "PunchAttack".
#pragma once

#include "engine/animation/animation.h"

class AttakPunchScript final : public engine::Behaviour {
public:
    engine::Ref<engine::AnimatorComponent> m_Animator;

    void AttakPunchPlay();
    void AttakPunchStop();

private:
    void on_start() override;
    void Set(bool value);
};
