/*
 * Cross-fades the object's animator to a requested state; unlisted names and objects without an
 * animator are silently ignored.
 */
#include "zombies/AnimationList.h"

#include <algorithm>

void AnimationList::PlayAnimation(std::string animationName) {
    if (std::find(m_animationList.begin(), m_animationList.end(), animationName) == m_animationList.end())
        return;
    if (auto* animator = object().get_component<engine::AnimatorComponent>())
        animator->cross_fade(animationName, 0.1f);
}
