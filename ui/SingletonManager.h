// Makes sure the shared objects exist in every scene: each listed template is created once,
// under its own name, unless an active object of that name is already there.
#pragma once

#include <vector>

#include "engine/content/content.h"

class SingletonManager final : public engine::Behaviour {
public:
    std::vector<engine::TemplateRef> values;

    void InitValues();

private:
    void on_create() override { InitValues(); }
};
