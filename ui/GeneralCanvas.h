// The interface canvas every scene shares: the first one survives scene changes, and the copy
// each later scene brings is destroyed once it has handed over its scene's camera.
#pragma once

#include "engine/render/render.h"

class GeneralCanvas final : public engine::Behaviour {
public:
    static inline engine::Ref<GeneralCanvas> instance;
    /// The camera the canvas belongs to; its scene's main camera, replaced when it goes.
    engine::Ref<engine::Camera> canvasCamera;

private:
    void on_create() override;
};
