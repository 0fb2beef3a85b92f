// Opens the first animated dialog on its own object or below it (a closed one included).
#pragma once

#include "engine/core/core.h"

class DialogCall final : public engine::Behaviour {
public:
    void Open();
};
