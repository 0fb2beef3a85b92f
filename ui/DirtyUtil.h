// An editing-time helper of the scenes: nothing happens while the game runs.
#pragma once

#include "engine/core/core.h"

class DirtyUtil final : public engine::Behaviour {
public:
    static void MarkSceneDirty() {}
};
