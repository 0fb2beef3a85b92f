/*
 * Sets the slider once, at start, from one of the holder's audio sources; after that nothing here
 * links the two.
 */
#include "ui/AudioSourceSlider.h"

#include "engine/audio/audio.h"
#include "engine/ui/ui.h"

void AudioSourceSlider::on_start() {
    if (audioSourceHolderName.empty()) return;
    engine::Object* holder = world().find(audioSourceHolderName);
    if (!holder) {
        engine::log_info("AudioSources holder is not found");
        return;
    }
    auto* slider = object().get_component<engine::Slider>();
    if (!slider) return;
    const std::vector<engine::AudioSource*> sources = holder->get_components<engine::AudioSource>();
    // An index outside the list leaves the slider as it was, with nothing logged.
    if (audioSourceIndex >= 0 && audioSourceIndex < static_cast<int>(sources.size()))
        slider->set_value_without_notify(sources[audioSourceIndex]->volume);
}
