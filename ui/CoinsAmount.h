// A number label that counts towards `amount`, fast at first and slower near the end.
#pragma once

#include "engine/ui/ui.h"

class CoinsAmount final : public engine::Behaviour {
public:
    engine::Ref<engine::Text> label;
    float speed = 2.0f;
    int amount = 0;  ///< target
    int _currentAmount = 0;

private:
    void on_update() override;
};
