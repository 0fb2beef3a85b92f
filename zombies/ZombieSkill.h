// The axe skill of a zombie model: takes the axe into the hand, throws one axe plus one more
// for every level, and levels up after every m_expUp + 1 throws. Its steps are called by name
// from the model's animation.
#pragma once

#include "engine/content/content.h"

class ZombieSkill final : public engine::Behaviour {
public:
    engine::Ref<engine::Object> m_axeHead;  ///< the axe at rest on the model
    engine::Ref<engine::Object> m_axeHand;  ///< the axe in the hand
    engine::TemplateRef m_axeProjectile;    ///< the thrown axe; carries Projectile
    int m_exp = 0;
    int m_expUp = 10;
    int m_level = 0;

    void ResetAxe();
    void TakeHandAxe();
    void ThrowAxe();
    void CreateProjectile(glm::vec3 position, glm::quat rotation, glm::vec3 direction);

private:
    void on_start() override;
};
