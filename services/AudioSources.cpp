/*
 * The first holder created claims the static instance and stays across scene loads; a later copy
 * destroys itself before collecting any source.
 */
#include "services/AudioSources.h"

void AudioSources::on_create() {
    if (instance) {
        world().destroy(object());
        // Going on would let the duplicate replace the surviving holder's registration.
        return;
    }
    instance = this;
    audioSources.clear();
    for (engine::AudioSource* s : object().get_components<engine::AudioSource>())
        audioSources.emplace_back(s);
    object().set_survive_loads(true);
}

engine::Ref<engine::AudioSource> AudioSources::MusicAudioSource() const {
    return audioSources.empty() ? engine::Ref<engine::AudioSource>() : audioSources[0];
}

engine::Ref<engine::AudioSource> AudioSources::SFXAudioSource() const {
    return audioSources.size() < 2 ? engine::Ref<engine::AudioSource>() : audioSources[1];
}
