/*
 * Looks the source up anew for each click, so no reference is kept across scene changes.
 */
#include "ui/ButtomPressedAound.h"

#include "engine/audio/audio.h"

void ButtomPressedAound::_ButtonPressed() {
    PlayClick(world());
}

void ButtomPressedAound::PlayClick(engine::World& world) {
    if (engine::Object* effect = world.find("ButtonPressedEffect"))
        if (auto* source = effect->get_component<engine::AudioSource>()) source->play();
}
