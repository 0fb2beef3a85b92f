// Behaviours of the engine testbed scene "Demo": a spawner that uses a timed routine and a
// template, and a spinner that turns its object every frame.
#pragma once

#include "engine/content/content.h"

namespace demo {

/// Spawns `count` clones of `ball`, one every `interval` seconds, then logs "Demo: done".
class DemoSpawner final : public engine::Behaviour {
public:
    engine::TemplateRef ball;
    int count = 3;
    float interval = 0.5f;
    int spawned = 0;

private:
    void on_start() override;
    engine::Routine Spawn();
};

/// Turns its object about Y by `degreesPerSecond`.
class DemoSpinner final : public engine::Behaviour {
public:
    float degreesPerSecond = 90;

private:
    void on_update() override;
};

void register_demo_types();

}  // namespace demo
