#include "app/DemoBehaviours.h"

namespace demo {

void DemoSpawner::on_start() { start_routine("Spawn", Spawn()); }

engine::Routine DemoSpawner::Spawn() {
    for (int i = 0; i < count; ++i) {
        co_await engine::wait_seconds(interval);
        if (engine::Object* o = world().instantiate(ball.name, &object())) {
            o->set_local_position({static_cast<float>(i), 0, 0});
            ++spawned;
            engine::log_info("Demo: spawned " + o->name() + " #" + std::to_string(spawned));
        }
    }
    engine::log_info("Demo: done");
}

void DemoSpinner::on_update() { object().rotate({0, degreesPerSecond * world().time().delta_time, 0}); }

void register_demo_types() {
    engine::TypeBuilder<DemoSpawner>("DemoSpawner")
        .field("ball", &DemoSpawner::ball)
        .field("count", &DemoSpawner::count)
        .field("interval", &DemoSpawner::interval);
    engine::TypeBuilder<DemoSpinner>("DemoSpinner").field("degreesPerSecond", &DemoSpinner::degreesPerSecond);
}

}  // namespace demo
