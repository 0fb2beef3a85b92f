// The arrow's spinning part: 50 turns a second about its own y axis while switched on.
#pragma once

#include "engine/core/core.h"

class ArrowRotate final : public engine::Behaviour {
public:
    bool isRotate = false;

private:
    void on_update() override;
};
