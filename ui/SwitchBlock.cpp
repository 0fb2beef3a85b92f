/*
 * Missing references are skipped. The effect goes off first because it may still be active from an
 * earlier switch-on.
 */
#include "ui/SwitchBlock.h"

void SwitchBlock::set_enable(bool value) {
    if (engine::Object* on = stateOn.get()) on->set_active(value);
    if (engine::Object* off = stateOff.get()) off->set_active(!value);
    if (value)
        if (engine::Object* effect = particle.get()) {
            effect->set_active(false);
            effect->set_active(true);
        }
}
