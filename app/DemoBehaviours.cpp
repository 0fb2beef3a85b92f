/*
 * Spawns clones from a timed routine begun in on_start, turns an object a little each frame, and
 * registers both types by name together with their public settings.
 */
#include "app/DemoBehaviours.h"

namespace demo {

void DemoSpawner::on_start() {
    start_routine("Spawn", Spawn());
}

engine::Routine DemoSpawner::Spawn() {
    // Written as a negated test so that NaN is refused too, which `interval <= 0` would let
    // through.
    if (!(interval > 0.0f)) {
        engine::log_error("DemoSpawner: interval must be more than 0 s, got " + std::to_string(interval) +
                          "; spawning nothing");
        co_return;
    }
    for (int i = 0; i < count; ++i) {
        co_await engine::wait_seconds(interval);
        // A failed clone is skipped but still uses up its turn: its place along x stays empty and
        // `spawned` doesn't count it.
        if (engine::Object* o = world().instantiate(ball.name, &object())) {
            o->set_local_position({static_cast<float>(i), 0, 0});
            ++spawned;
            engine::log_info("Demo: spawned " + o->name() + " #" + std::to_string(spawned));
        }
    }
    engine::log_info("Demo: done");
}

void DemoSpinner::on_update() {
    object().rotate({0, degreesPerSecond * world().time().delta_time, 0});
}

void register_demo_types() {
    engine::TypeBuilder<DemoSpawner>("DemoSpawner")
        .field("ball", &DemoSpawner::ball)
        .field("count", &DemoSpawner::count)
        // A zero or negative interval would spawn every clone in one frame.
        .field(
            "interval", &DemoSpawner::interval, [](float v) { return v > 0.0f; }, "more than 0 s");
    engine::TypeBuilder<DemoSpinner>("DemoSpinner").field("degreesPerSecond", &DemoSpinner::degreesPerSecond);
}

}  // namespace demo
