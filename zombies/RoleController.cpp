/*
 * Steers by setting the agent a destination a short step away for as long as an arrow key is held.
 * The camera is placed in on_update and aimed in on_late_update, and is looked up by tag both
 * times. It follows the body even without input or an agent.
 */
#include "zombies/RoleController.h"

#include "engine/input/input.h"

namespace {

engine::Object* main_camera(engine::World& world) {
    return world.find_with_tag("MainCamera");
}

}  // namespace

void RoleController::on_start() {
    agent = object().get_component<engine::NavAgent>();
    if (agent) {
        agent->speed = 10.0f;
        agent->base_offset = 0.8f;
    }
}

void RoleController::on_update() {
    engine::Object& self = object();
    if (engine::Object* cam = main_camera(world())) cam->set_position(self.position() + off);
    engine::InputSystem* keys = engine::InputSystem::of(world());
    if (!keys || !agent) return;
    const engine::Input* input = &keys->input();
    const glm::vec3 p = self.position();
    const glm::vec3 forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f};
    // One key counts per frame, up first and left last, so there are no diagonals. Steps follow
    // the world axes: up from (2, 0, 5) aims for (2, 0, 5.1).
    if (input->key_held(engine::Key::up))
        agent->set_destination(p + forward * 0.1f);
    else if (input->key_held(engine::Key::down))
        agent->set_destination(p - forward * 0.1f);
    else if (input->key_held(engine::Key::right))
        agent->set_destination(p + right * 0.1f);
    else if (input->key_held(engine::Key::left))
        agent->set_destination(p - right * 0.1f);
}

void RoleController::on_late_update() {
    if (engine::Object* cam = main_camera(world())) cam->look_at(object().position());
}
