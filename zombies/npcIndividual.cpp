// Notes on the walker:
// - The agent only simulates (its update-position switch is off); the body follows the
//   animation's root motion on the ground plane and the agent's height, and is pulled a tenth of
//   the way back towards the agent each frame it drifts beyond a tenth of the agent's radius.
//   The agent still turns the body to its heading.
// - The states cycle NewDestination -> Travel -> Paused -> NewDestination; the speed target is 0
//   during the two one-frame states and is smoothed back over smoothTime.
// - A destination more than kTurnFirstAngle off the zombie's facing is turned to first, in
//   place at the agent's turning speed, with the agent held; only then does Travel walk. Sent
//   off at once, the agent ran ahead of its turning body, which then played its walk backwards.
//   The walk's speed is never below 0 either way.
// - A zombie placed where another already stands (two given the same spawn point) steps
//   kSpawnGap aside onto the mesh first, so the two start side by side, not inside each other.
#include "zombies/npcIndividual.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include "game_data/GlobalData.h"

namespace {

using engine::delta_angle;
using engine::smooth_damp;
using engine::smooth_damp_angle;

// Angle between two vectors in degrees, 0 when either is zero.
float angle_between(glm::vec3 a, glm::vec3 b) {
    const float la = glm::length(a), lb = glm::length(b);
    if (la < 1e-6f || lb < 1e-6f) return 0.0f;
    const float c = std::clamp(glm::dot(a, b) / (la * lb), -1.0f, 1.0f);
    return glm::degrees(std::acos(c));
}

}  // namespace

npcIndividual::npcIndividual() {
    myStates = {
        {"Start", [this] { StartEnter(); }, [this] { StartUpdate(); }},
        {"Travel", [this] { TravelEnter(); }, [this] { TravelUpdate(); }},
        {"Paused", [this] { PausedEnter(); }, [this] { PausedUpdate(); }},
        {"NewDestination", [this] { NewDestinationEnter(); }, [this] { NewDestinationUpdate(); }},
    };
}

void npcIndividual::on_create() {
    const std::string& name = object().name();
    anim = object().get_component<engine::AnimatorComponent>();
    if (!anim) engine::log_error("npcIndividual: \"" + name + "\" has no animation controller");

    const std::string asset =
        name.compare(0, 4, "TZ_M") == 0 ? "NPC_ZombieController" : "KestrelStandardClipsController";
    std::shared_ptr<const engine::ControllerAsset> loaded = engine::load_controller(asset);
    if (!loaded) engine::log_error("npcIndividual: loading the controller asset \"" + asset + "\" failed");
    if (anim) {
        anim->set_controller(loaded);
        anim->set_root_motion_callback(*this, [this](const engine::RootMotion& m) { OnAnimatorMove(m); });
    }

    agent = object().get_component<engine::NavAgent>();
    if (!agent)
        engine::log_error("npcIndividual: \"" + name + "\" has no navigation agent");
    else if (agent->stopping_distance == 0.0f)
        agent->stopping_distance = 0.5f;

    if (!waypointParent) waypointParent = world().find(GlobalData::g_ZombieWaypointsName);
    if (!waypointParent) engine::log_error("Need to define some waypoints.");
}

bool npcIndividual::fetchParts(const std::string& who) {
    anim = object().get_component<engine::AnimatorComponent>();
    if (!anim) engine::log_error(who + ": \"" + object().name() + "\" has no animation controller");
    agent = object().get_component<engine::NavAgent>();
    if (!agent) engine::log_error(who + ": \"" + object().name() + "\" has no navigation agent");
    return anim && agent;
}

void npcIndividual::on_start() {
    if (!fetchParts("npcIndividual")) return;
    agent->update_position = false;
    agentVelocity = glm::vec2(0.0f);
    currentPosition = nextPosition = object().position();
    currentForward = nextForward = object().forward();
    currAnimPosition = currentPosition;
    prevDeltaForward = currDeltaForward = 0.0f;
    StandApart();
    NewDestinationEnter();
}

void npcIndividual::StandApart() {
    engine::Object& self = object();
    auto crowded = [&](glm::vec3 at) {
        for (engine::Object* o : world().roots()) {
            if (o == &self || o->is_destroying() || !o->get_component<npcIndividual>()) continue;
            glm::vec3 d = o->position() - at;
            d.y = 0.0f;
            if (glm::length(d) < 0.5f * kSpawnGap) return true;
        }
        return false;
    };
    if (!crowded(self.position())) return;
    const glm::vec3 here = self.position();
    const glm::vec3 side = self.right();
    const glm::vec3 ahead = self.forward();
    for (const glm::vec3 dir : {side, -side, -ahead, ahead}) {
        glm::vec3 to = here + glm::normalize(glm::vec3(dir.x, 0.0f, dir.z)) * kSpawnGap;
        if (crowded(to) || !agent->warp(to)) continue;
        to = agent->next_position();
        self.set_position(to);
        currentPosition = nextPosition = currAnimPosition = to;
        return;
    }
}

bool npcIndividual::TurnTowardsDestination(float dt) {
    engine::Object& body = object();
    glm::vec3 to = destination - body.position();
    to.y = 0.0f;
    if (glm::length(to) < 1e-3f) return false;
    const glm::vec3 f = body.forward();
    const float have = glm::degrees(std::atan2(f.x, f.z));
    const float want = glm::degrees(std::atan2(to.x, to.z));
    const float error = std::remainder(want - have, 360.0f);
    if (std::abs(error) < 3.0f) return false;
    const float step = std::max(agent->angular_speed, 30.0f) * dt;
    body.rotate({0.0f, std::clamp(error, -step, step), 0.0f});
    return std::abs(error) > step;
}

void npcIndividual::on_update() {
    if (!anim || !agent) return;
    const float dt = world().time().delta_time;
    engine::Object& body = object();

    currentPosition = nextPosition;
    nextPosition = agent->next_position();
    deltaPosition = nextPosition - currentPosition;

    dxAgent = glm::dot(body.right(), deltaPosition);
    dyAgent = glm::dot(body.forward(), deltaPosition);
    vxAgent = dt > 0.0f ? dxAgent / dt : 0.0f;
    vyAgent = dt > 0.0f ? dyAgent / dt : 0.0f;
    agentVelocity = glm::vec2(vxAgent, vyAgent);
    agentSpeed = glm::length(agentVelocity);

    currentForward = nextForward;
    nextForward = body.forward();
    prevDeltaForward = currDeltaForward;
    float turn = angle_between(nextForward, currentForward);
    if (glm::cross(nextForward, currentForward).y > 0.0f) turn = -turn;
    currDeltaForward = smooth_damp_angle(prevDeltaForward, turn, currentVelocity, smoothTime, dt);

    if (turningFirst_) {
        setSpeed(0.0f, true);
        turningFirst_ = curState == "Travel" && TurnTowardsDestination(dt);
        if (!turningFirst_) targetSpeed = usualSpeed;
    }
    if (agentSpeed > moveTheshold && !turningFirst_) {
        anim->set_bool("move", true);
        anim->set_float("velx", currDeltaForward);
        anim->set_float("vely", std::max(vyAgent, 0.0f));
    } else {
        anim->set_bool("move", false);
    }

    currAnimPosition = body.position();
    nextPosition2D = glm::vec2(nextPosition.x, nextPosition.z);
    currAnimPosition2D = glm::vec2(currAnimPosition.x, currAnimPosition.z);
    agentAnimOffset = nextPosition2D - currAnimPosition2D;
    agentAnimOffsetMagnitude = glm::length(agentAnimOffset);
    if (agentAnimOffsetMagnitude > agent->radius * synchThreshold) {
        const glm::vec2 moved = currAnimPosition2D + agentAnimOffset * synchDamping;
        body.set_position(glm::vec3(moved.x, currAnimPosition.y, moved.y));
    }

    FSMUpdate();
    adjustSpeed();
}

void npcIndividual::OnAnimatorMove(const engine::RootMotion&) {
    if (!anim || !agent) return;
    const glm::vec3 root = anim->root_position();
    object().set_position(glm::vec3(root.x, agent->next_position().y, root.z));
}

void npcIndividual::FSMUpdate() {
    for (npcState& s : myStates)
        if (s.stateName == curState) {
            if (s.updateStateFn) s.updateStateFn();
            return;
        }
    engine::log_error("Unrecognized state: " + curState);
}

void npcIndividual::enterState(const char* name) {
    curState = name;
    if (debugFSM) engine::log_info(curState + ": entering");
}

void npcIndividual::leaveState() {
    if (debugFSM) engine::log_info(curState + ": Leaving ");
}

void npcIndividual::StartEnter() {
    enterState("Start");
}

void npcIndividual::StartUpdate() {
    NewDestinationEnter();
}

void npcIndividual::NewDestinationEnter() {
    leaveState();
    targetSpeed = 0.0f;
    enterState("NewDestination");
    setDestination(getAWaypoint(destination, 0.0f, 90.0f));
}

void npcIndividual::NewDestinationUpdate() {
    TravelEnter();
}

void npcIndividual::TravelEnter() {
    leaveState();
    enterState("Travel");
    targetSpeed = usualSpeed;
    if (!agent) return;
    glm::vec3 to = destination - object().position();
    to.y = 0.0f;
    const glm::vec3 f = object().forward();
    const float off =
        glm::length(to) < 1e-3f
            ? 0.0f
            : std::abs(std::remainder(
                  glm::degrees(std::atan2(to.x, to.z)) - glm::degrees(std::atan2(f.x, f.z)), 360.0f));
    turningFirst_ = off > kTurnFirstAngle;
    if (turningFirst_) setSpeed(0.0f, true);
}

void npcIndividual::TravelUpdate() {
    if (!agent) return;
    // Measuring the path is the costly part; while both the path's lower bound and the straight
    // line from here are clearly beyond the stopping distance, neither measure can fall under it.
    const float clear = agent->stopping_distance + 0.01f;
    if (agent->remaining_distance_lower_bound() >= clear &&
        glm::distance(object().position(), destination) >= clear)
        return;
    if (getDistanceToDestination() < agent->stopping_distance) PausedEnter();
}

void npcIndividual::PausedEnter() {
    leaveState();
    targetSpeed = 0.0f;
    enterState("Paused");
}

void npcIndividual::PausedUpdate() {
    NewDestinationEnter();
}

glm::vec3 npcIndividual::getAWaypoint(glm::vec3 omit, float angMin, float angMax) {
    std::vector<glm::vec3> ahead, aside, far;
    if (engine::Object* set = waypointParent.get()) {
        const glm::vec3 here = object().position();
        const glm::vec3 facing = object().forward();
        for (engine::Object* child : set->children()) {
            const glm::vec3 p = child->position();
            if (p == omit) continue;
            if (limitRange && glm::distance(here, p) > range) {
                far.push_back(p);
                continue;
            }
            const float a = angle_between(facing, p - here);
            (a < angMin || a > angMax ? aside : ahead).push_back(p);
        }
    }
    const std::vector<glm::vec3>& pick = !ahead.empty() ? ahead : !aside.empty() ? aside : far;
    if (pick.empty()) {
        engine::log_error("Need to have more than one waypoint defined.");
        return invalidVector;
    }
    return pick[static_cast<std::size_t>(engine::random_range(0, static_cast<int>(pick.size())))];
}

void npcIndividual::setSpeed(float newTargetSpeed, bool force) {
    targetSpeed = newTargetSpeed;
    if (force) {
        currentSpeed = newTargetSpeed;
        if (agent) agent->speed = currentSpeed;
    }
}

void npcIndividual::adjustSpeed() {
    currentSpeed =
        smooth_damp(currentSpeed, targetSpeed, smoothDampVelocity, smoothTime, world().time().delta_time);
    if (agent) agent->speed = currentSpeed;
}

void npcIndividual::setDestination(glm::vec3 newDest) {
    if (!agent || !agent->is_active_and_enabled() || !agent->is_on_nav_mesh()) return;
    agent->set_destination(newDest);
    destination = newDest;
}

float npcIndividual::getDistanceToDestination() {
    if (agent) {
        const float remaining = agent->remaining_distance();
        if (std::isfinite(remaining) && remaining >= 0.0f) return remaining;
    }
    return glm::distance(object().position(), destination);
}
