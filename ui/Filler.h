// A bar that grows from minWidth to maxWidth towards `size`, with three star blocks along it
// switched on as the fill passes them.
#pragma once

#include <array>
#include <vector>

#include "engine/ui/ui.h"

class SwitchBlock;

class Filler final : public engine::Behaviour {
public:
    float size = 0.0f;  ///< target fill, 0..1
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    std::array<float, 3> starPositions{0.3f, 0.7f, 1.0f};
    engine::Ref<engine::Object> fillerImage;
    float _currentSize = 0.0f;
    engine::Ref<engine::UiRect> _fillerRect;
    std::vector<engine::Ref<SwitchBlock>> _stars;

private:
    void on_start() override;
    void on_update() override;
};
