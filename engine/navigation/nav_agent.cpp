// NavAgent: the scene component over one crowd agent.
//
// The crowd agent lives while the component is active and enabled: on_enable asks the world's
// NavigationSystem for one at the object's position, on_disable gives it back. Disabling thus
// frees the crowd slot and drops the path, and enabling after the game moved the object places
// the agent where the object now stands. Reads without a crowd agent answer as for an agent off
// the mesh with no destination (remaining distance 0, no path, the object's own position).

#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace engine {
namespace {

bool warned_no_system = false;

}  // namespace

NavCrowd* NavAgent::crowd() const {
    return system_ && id_ ? &system_->crowd() : nullptr;
}

void NavAgent::on_enable() {
    system_ = world().get_system<NavigationSystem>();
    if (!system_) {
        if (!warned_no_system)
            log_warning("NavAgent::on_enable: the world has no NavigationSystem; '" + object().name() +
                        "' does not move");
        warned_no_system = true;
        return;
    }
    system_->attach(*this);
}

void NavAgent::on_disable() {
    if (system_) system_->detach(*this);
    system_ = nullptr;
}

void NavAgent::on_destroy() {
    on_disable();
}

bool NavAgent::set_destination(glm::vec3 point) {
    NavCrowd* c = crowd();
    if (!c || !is_active_and_enabled() || !c->is_on_mesh(id_)) return false;
    return c->set_destination(id_, point);
}

glm::vec3 NavAgent::destination() const {
    NavCrowd* c = crowd();
    return c ? c->destination(id_) : glm::vec3(0.0f);
}

bool NavAgent::has_destination() const {
    NavCrowd* c = crowd();
    return c && c->has_destination(id_);
}

float NavAgent::remaining_distance() const {
    NavCrowd* c = crowd();
    return c ? c->remaining_distance(id_) : 0.0f;
}

float NavAgent::remaining_distance_lower_bound() const {
    NavCrowd* c = crowd();
    return c ? c->remaining_distance_lower_bound(id_) : 0.0f;
}

bool NavAgent::path_pending() const {
    NavCrowd* c = crowd();
    return c && c->path_pending(id_);
}

NavPathStatus NavAgent::path_status() const {
    NavCrowd* c = crowd();
    return c ? c->path_status(id_) : NavPathStatus::none;
}

glm::vec3 NavAgent::next_position() const {
    NavCrowd* c = crowd();
    return c ? c->next_position(id_) + glm::vec3(0.0f, base_offset, 0.0f) : object().position();
}

glm::vec3 NavAgent::velocity() const {
    NavCrowd* c = crowd();
    return c ? c->velocity(id_) : glm::vec3(0.0f);
}

bool NavAgent::is_on_nav_mesh() const {
    NavCrowd* c = crowd();
    return c && is_active_and_enabled() && c->is_on_mesh(id_);
}

void NavAgent::reset_path() {
    if (NavCrowd* c = crowd()) c->stop(id_);
}

bool NavAgent::warp(glm::vec3 position) {
    NavCrowd* c = crowd();
    if (!c || !is_active_and_enabled()) return false;
    const glm::vec3 offset(0.0f, base_offset, 0.0f);
    const bool on_mesh = c->warp(id_, position - offset);
    if (update_position) object().set_position(c->next_position(id_) + offset);
    seen_position_ = object().position();
    return on_mesh;
}

// ---- NavObstacle ----------------------------------------------------------------------------------

void NavObstacle::on_enable() {
    system_ = world().get_system<NavigationSystem>();
    if (system_) system_->attach(*this);
}

void NavObstacle::on_disable() {
    if (system_) system_->detach(*this);
    system_ = nullptr;
}

void NavObstacle::on_destroy() {
    on_disable();
}

}  // namespace engine
