// Plays named states of the own animator, only those in its list.
#pragma once

#include <string>
#include <vector>

#include "engine/animation/animation.h"

class AnimationList final : public engine::Behaviour {
public:
    std::vector<std::string> m_animationList;

    /// Cross-fades to `animationName` over 0.1 s when it is in the list.
    void PlayAnimation(std::string animationName);
};
