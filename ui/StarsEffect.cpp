/*
 * Spawns the effect at the object's x and y with the configured z; the object stays put.
 */
#include "ui/StarsEffect.h"

void StarsEffect::CreateStarsEffect() {
    tempPosition = object().position();
    tempPosition.z = starEffectZPosition;
    if (starsEffectTemplate)
        world().instantiate(starsEffectTemplate.name, tempPosition,
                            engine::euler_to_quat({0.0f, 180.0f, 0.0f}));
}
