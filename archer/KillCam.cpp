// Notes
// - The hit is not known until it happens, so each physics step looks ahead along the arrow's
//   own flight (the same stepping as the physics, the tip swept by the arrow's sweep radius) and
//   slows time while that look-ahead meets a live zombie's bone within 0.6 s. The look-ahead is
//   repeated every step: when a zombie steps out of the way, the next step no longer sees the
//   kill and time is normal again at once. The last steps before a hit see the bone within
//   centimetres, so a slow motion that ends in a miss is a rare and short one.
// - The level clock and every routine run on game time, so the slow motion slows them alike:
//   the clock still counts game seconds.
// - The time scale is restored whenever this arrow stops holding it: the hit, a stuck arrow, a
//   tap, a panel opening, the arrow's destruction or a level change.
#include "archer/KillCam.h"

#include <cmath>

#include "archer/ArcherActions.h"
#include "archer/Arrow_Hit.h"
#include "archer/HitTables.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"

namespace {

engine::Object* AncestorUp(engine::Object* o, int levels) {
    for (int i = 0; i < levels && o; ++i) o = o->parent();
    return o;
}

}  // namespace

float KillCamScale(const KillCamSight& sight, bool panelOpen, bool skipped) {
    if (!sight.killing || panelOpen || skipped) return 1.0f;
    if (!(sight.flightMetres > KillCam::kMinMetres)) return 1.0f;
    if (sight.secondsToHit > KillCam::kSlowSeconds) return 1.0f;
    return KillCam::kSlowScale;
}

bool KillCam::PanelOpen(engine::World& world) {
    for (const char* name : {"PausePanel", "OutOfArrowPanel", "GetRewardPanel", "ReportData", "ReplayView"}) {
        const engine::Object* panel = world.find(name);
        if (panel && panel->local_scale().x > 0.0f) return true;
    }
    return false;
}

void KillCam::on_start() {
    lastPosition_ = object().position();
    started_ = true;
}

void KillCam::on_fixed_update() {
    if (done_) return;
    const glm::vec3 at = object().position();
    if (started_) flownMetres_ += glm::distance(at, lastPosition_);
    lastPosition_ = at;
    const Arrow_Hit* hit = object().get_component<Arrow_Hit>();
    if (!enabled || !object().get_component<engine::Body>() || (hit && (hit->isOnTarget || hit->stuck()))) {
        Finish();
        return;
    }
    sight_ = LookAhead();
    Apply(KillCamScale(sight_, PanelOpen(world()), skipped_));
}

void KillCam::on_update() {
    if (done_) return;
    const Arrow_Hit* hit = object().get_component<Arrow_Hit>();
    if (hit && (hit->isOnTarget || hit->stuck())) {
        Finish();  // the hit frame: normal time from here
        return;
    }
    if (!slowing_) return;
    if (auto* input = engine::InputSystem::of(world()); input && input->input().pointer_pressed()) {
        skipped_ = true;
        engine::log_info("kill cam: skipped by a tap");
    }
    if (skipped_ || PanelOpen(world())) Apply(1.0f);
}

KillCamSight KillCam::LookAhead() {
    KillCamSight sight;
    const engine::Object& arrow = object();
    const auto* body = arrow.get_component<engine::Body>();
    const engine::Object* tipMarker = arrow.child(0);
    if (!body || !tipMarker) return sight;
    const float step = engine::PhysicsWorld::fixed_step;
    glm::vec3 gravity = engine::PhysicsSystem::default_gravity;
    if (auto* physics = engine::PhysicsSystem::of(world())) gravity = physics->physics().gravity();
    engine::QueryFilter filter;
    if (const auto* predictor = arrow.get_component<TrajectoryPredictor>())
        for (int layer : predictor->ignoreLayers)
            if (layer >= 0 && layer < 32) filter.layer_mask &= ~(1u << static_cast<unsigned>(layer));

    const float lead = glm::distance(tipMarker->position(), arrow.position());
    glm::vec3 p = arrow.position();
    glm::vec3 v = body->velocity();
    if (glm::length(v) < 1e-3f) return sight;  // the launch step has not run yet
    float travelled = 0.0f;
    const int steps = static_cast<int>(std::ceil(kSlowSeconds / step)) + 1;
    for (int i = 0; i < steps; ++i) {
        const glm::vec3 heading = glm::normalize(v);
        const glm::vec3 nv = v + gravity * step;
        const glm::vec3 np = p + nv * step;
        const glm::vec3 from = p + heading * lead;
        const glm::vec3 to = np + glm::normalize(nv) * lead;
        const float length = glm::distance(from, to);
        engine::QueryHit hit;
        if (length > 1e-6f && engine::Physics::sphere_cast(world(), from, ArcherActions::kArrowSweepRadius,
                                                           (to - from) / length, length, hit, filter)) {
            engine::Object* other = hit.object.get();
            const BoneHit* row = other ? FindBoneHit(other->name()) : nullptr;
            if (row && other->get_component<engine::Body>()) {
                engine::Object* root = AncestorUp(other, row->levelsUp);
                if (root && !Arrow_Hit::IsKilled(*root)) {
                    sight.killing = true;
                    sight.secondsToHit = step * (static_cast<float>(i) + hit.distance / length);
                    sight.flightMetres = DisplayMetres(flownMetres_ + travelled + hit.distance);
                }
            }
            return sight;  // the first thing met decides; an arrow passes nothing it could stick in
        }
        travelled += glm::distance(p, np);
        p = np;
        v = nv;
    }
    return sight;
}

void KillCam::Apply(float scale) {
    engine::Time& time = world().time();
    if (scale < 1.0f) {
        if (!slowing_) {
            engine::log_info("kill cam: slow motion " + FormatF1(sight_.flightMetres) + "m, " +
                             std::to_string(static_cast<int>(std::lround(sight_.secondsToHit * 1000.0f))) +
                             " ms before the hit");
            if (engine::Object* camera = object().find_child("ArrowCamera"))
                if (auto* view = camera->get_component<engine::Camera>()) view->set_enabled(true);
        }
        slowing_ = true;
        time.time_scale = scale;
    } else if (slowing_) {
        slowing_ = false;
        time.time_scale = 1.0f;
    }
}

void KillCam::Finish() {
    Apply(1.0f);
    done_ = true;
}

void KillCam::on_disable() {
    Apply(1.0f);
}

void KillCam::on_destroy() {
    Apply(1.0f);
}
