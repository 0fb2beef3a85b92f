// The shared audio holder: the music and effects sources on one object that survives scene
// loads, so the volumes chosen in one scene last for the whole run.
#pragma once

#include <vector>

#include "engine/audio/audio.h"

class AudioSources final : public engine::Behaviour {
public:
    static inline engine::Ref<AudioSources> instance;
    /// Every audio source of the holder's own object, in order: 0 music, 1 effects.
    std::vector<engine::Ref<engine::AudioSource>> audioSources;

    /// Element 0; empty when the holder has none.
    engine::Ref<engine::AudioSource> MusicAudioSource() const;
    /// Element 1; empty when the holder has fewer than two.
    engine::Ref<engine::AudioSource> SFXAudioSource() const;

private:
    void on_create() override;
};
