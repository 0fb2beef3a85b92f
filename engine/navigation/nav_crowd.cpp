// NavCrowd: agents on a DetourCrowd, with the behaviour the game expects of them.
//
// Notes on how the crowd is driven:
// - Arrival. A crowd agent eases towards its target but never stops by itself, and one whose target
//   is reset still coasts. So once the remaining distance drops below max(stopping distance, 5 cm)
//   the agent is "held": its top speed and velocity are zeroed at once and its corridor is kept, so
//   remaining_distance() still measures the corner path. The hold ends when it is pushed away again
//   or gets a new destination. Arrival is strict (< stopping distance), so a caller testing
//   "remaining < stopping distance" always sees the arrival.
// - Reachability. set_destination first plans the whole path itself. An unreachable point is
//   replaced by the nearest reachable one (status partial), so the crowd is only ever sent where it
//   can get to, and arrival is judged only when the crowd's corridor really ends at that goal. A
//   corridor cut short by the crowd's 256-polygon limit is therefore never taken for arrival; the
//   crowd re-plans as it nears the cut.
// - Unknown distance is infinity: while a path is pending (the crowd plans over a few frames) or
//   failed, and when the agent is off the mesh. A caller then falls back to its own straight-line
//   estimate instead of reading a stale or zero distance as "arrived".
// - Mesh changes. The crowd holds its own reference to the Detour mesh it runs on, so a rebuild
//   never leaves it pointing at freed memory; the next changing call re-binds to the new mesh and
//   re-places every enabled agent at its last position, re-planning its destination.
// - Disabled agents are removed from the crowd (others stop avoiding them); enabling adds them back
//   at their current position, which is how "switch off, move the object, switch on" re-places one.
// - Neighbours. Avoidance and the crowd's collision handling keep agents apart. The facing follows
//   the velocity smoothed over a quarter second: among neighbours avoidance picks a new velocity
//   each frame, and a facing turned straight at it wobbled by some 16 degrees at 3 Hz. (The
//   crowd's own separation acts over the whole collision query range, six radii and more, and
//   pushed walkers off a shared waypoint for good.)

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourCrowd.h>

#include <algorithm>
#include <cmath>
#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <limits>

#include "engine/core/log.h"
#include "engine/navigation/nav_detail.h"

namespace engine {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float arrive_epsilon = 0.05f;     // m; where a zero stopping distance counts as arrived
constexpr float turn_min_speed = 0.05f;     // m/s; slower than this the facing holds still
constexpr float heading_smoothing = 0.25f;  // s over which the facing's velocity is smoothed
constexpr int plan_nodes = 4096;
constexpr int max_corners = 260;  // the crowd's corridor holds 256 polygons

bool pending(unsigned char s) {
    return s == DT_CROWDAGENT_TARGET_REQUESTING || s == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
           s == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
}

float yaw_of(glm::vec3 f) {
    return glm::degrees(std::atan2(f.x, f.z));
}

struct Agent {
    std::uint32_t generation = 0;
    bool alive = false;
    float radius = 0.5f;
    float height = 2.0f;
    float speed = 0.0f;
    float acceleration = 0.0f;
    float stopping_distance = 0.0f;
    float angular_speed = 0.0f;
    NavAvoidance avoidance = NavAvoidance::good;
    bool update_position = true;
    bool update_rotation = true;
    bool enabled = true;
    std::uint64_t user = 0;

    int crowd_index = -1;              // slot in the dtCrowd; -1 when not in it (disabled or off the mesh)
    glm::vec3 position{0.0f};          // mirrors the crowd's position while in it
    float yaw = 0.0f;                  // degrees about +y, 0 = facing +z
    glm::vec2 heading_velocity{0.0f};  // (x, z) velocity smoothed for the facing, m/s

    bool has_destination = false;
    glm::vec3 destination{0.0f};  // the mesh point asked for
    glm::vec3 goal{0.0f};         // where the crowd was sent: destination, or nearest reachable point
    dtPolyRef goal_ref = 0;
    NavPathStatus planned = NavPathStatus::none;
    bool holding = false;

    mutable float remaining = 0.0f;
    mutable bool remaining_valid = false;
};

struct CrowdDeleter {
    void operator()(dtCrowd* c) const { dtFreeCrowd(c); }
};

}  // namespace

struct NavCrowd::Impl {
    NavMesh* mesh = nullptr;
    NavCrowdDef def;
    bool bound = false;
    std::uint32_t revision = 0;
    // Declared first, so the mesh outlives the crowd and query built on it.
    std::shared_ptr<dtNavMesh> bound_mesh;
    std::unique_ptr<dtCrowd, CrowdDeleter> crowd;
    nav_detail::QueryPtr query;
    dtQueryFilter filter;
    std::vector<Agent> agents;
    std::vector<std::uint32_t> free_slots;
    int live = 0;
    std::vector<dtPolyRef> plan;
    mutable std::vector<float> corners;

    Agent* get(NavAgentId id) {
        if (!id || id.index >= agents.size()) return nullptr;
        Agent& a = agents[id.index];
        return a.alive && a.generation == id.generation ? &a : nullptr;
    }
    const Agent* get(NavAgentId id) const { return const_cast<Impl*>(this)->get(id); }

    dtCrowdAgent* crowd_agent(const Agent& a) const {
        return a.crowd_index >= 0 && crowd ? crowd->getEditableAgent(a.crowd_index) : nullptr;
    }
    bool on_mesh(const Agent& a) const {
        const dtCrowdAgent* ag = crowd_agent(a);
        return ag && ag->state != DT_CROWDAGENT_STATE_INVALID;
    }

    dtPolyRef snap(glm::vec3 p, glm::vec3& out) const {
        if (!query || !nav_detail::finite(p)) return 0;
        dtPolyRef ref = 0;
        const glm::vec3 ext = nav_detail::bounded_extents(*query, def.placement_extents);
        if (dtStatusFailed(query->findNearestPoly(nav_detail::fptr(p), nav_detail::fptr(ext), &filter, &ref,
                                                  nav_detail::fptr(out))))
            return 0;
        return ref;
    }

    dtCrowdAgentParams params_of(const Agent& a) const {
        dtCrowdAgentParams p{};
        p.radius = a.radius;
        p.height = a.height;
        p.maxAcceleration = a.acceleration;
        p.maxSpeed = a.holding ? 0.0f : a.speed;
        p.collisionQueryRange = a.radius * 12.0f;
        p.pathOptimizationRange = a.radius * 30.0f;
        p.separationWeight = 0.0f;
        unsigned char flags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
        if (a.avoidance != NavAvoidance::none && !a.holding) flags |= DT_CROWD_OBSTACLE_AVOIDANCE;
        p.updateFlags = flags;
        p.obstacleAvoidanceType = static_cast<unsigned char>(std::max(0, static_cast<int>(a.avoidance) - 1));
        p.queryFilterType = 0;
        return p;
    }

    void apply_params(const Agent& a) {
        if (a.crowd_index < 0 || !crowd) return;
        const dtCrowdAgentParams p = params_of(a);
        crowd->updateAgentParameters(a.crowd_index, &p);
    }

    bool place(Agent& a, glm::vec3 p) {
        a.position = p;
        a.crowd_index = -1;
        a.holding = false;
        a.remaining_valid = false;
        glm::vec3 nearest(0.0f);
        if (!crowd || !a.enabled || snap(p, nearest) == 0) return false;
        const dtCrowdAgentParams prm = params_of(a);
        const int idx = crowd->addAgent(nav_detail::fptr(nearest), &prm);
        if (idx < 0) {
            log_error("NavCrowd: no free crowd slot");
            return false;
        }
        if (crowd->getAgent(idx)->state == DT_CROWDAGENT_STATE_INVALID) {
            crowd->removeAgent(idx);
            return false;
        }
        a.crowd_index = idx;
        a.position = nav_detail::to_vec(crowd->getAgent(idx)->npos);
        return true;
    }

    void unplace(Agent& a) {
        if (dtCrowdAgent* ag = crowd_agent(a)) {
            a.position = nav_detail::to_vec(ag->npos);
            crowd->removeAgent(a.crowd_index);
        }
        a.crowd_index = -1;
        a.holding = false;
        a.remaining_valid = false;
    }

    void set_holding(Agent& a, bool on) {
        if (a.holding == on) return;
        a.holding = on;
        apply_params(a);
        if (on) {
            if (dtCrowdAgent* ag = crowd_agent(a)) {
                dtVset(ag->vel, 0, 0, 0);
                dtVset(ag->nvel, 0, 0, 0);
                dtVset(ag->dvel, 0, 0, 0);
                ag->desiredSpeed = 0.0f;
            }
        }
    }

    // Plans to `point` and hands the crowd a goal it can reach. Changes nothing when it fails.
    bool request(Agent& a, glm::vec3 point) {
        dtCrowdAgent* ag = crowd_agent(a);
        if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return false;
        glm::vec3 snapped(0.0f);
        const dtPolyRef target = snap(point, snapped);
        if (target == 0) return false;
        plan.resize(plan_nodes);
        int count = 0;
        const dtStatus st =
            query->findPath(ag->corridor.getFirstPoly(), target, ag->npos, nav_detail::fptr(snapped), &filter,
                            plan.data(), &count, plan_nodes);
        if (dtStatusFailed(st) || count == 0) return false;
        glm::vec3 goal = snapped;
        dtPolyRef goal_ref = target;
        NavPathStatus planned = NavPathStatus::complete;
        const dtPolyRef last = plan[static_cast<std::size_t>(count - 1)];
        // Out of nodes or buffer means "far", not "unreachable": the crowd finds its way in stages.
        if (last != target && !dtStatusDetail(st, DT_OUT_OF_NODES) &&
            !dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
            if (dtStatusFailed(query->closestPointOnPoly(last, nav_detail::fptr(snapped),
                                                         nav_detail::fptr(goal), nullptr)))
                return false;
            goal_ref = last;
            planned = NavPathStatus::partial;
        }
        if (!crowd->requestMoveTarget(a.crowd_index, goal_ref, nav_detail::fptr(goal))) return false;
        a.has_destination = true;
        a.destination = snapped;
        a.goal = goal;
        a.goal_ref = goal_ref;
        a.planned = planned;
        set_holding(a, false);
        a.remaining_valid = false;
        return true;
    }

    float remaining(const Agent& a) const {
        if (!a.has_destination) return 0.0f;
        const dtCrowdAgent* ag = crowd_agent(a);
        if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID || ag->targetState != DT_CROWDAGENT_TARGET_VALID)
            return inf;
        if (a.remaining_valid) return a.remaining;
        const dtPathCorridor& c = ag->corridor;
        corners.resize(static_cast<std::size_t>(max_corners) * 3);
        int n = 0;
        float total = inf;
        if (dtStatusSucceed(query->findStraightPath(c.getPos(), c.getTarget(), c.getPath(), c.getPathCount(),
                                                    corners.data(), nullptr, nullptr, &n, max_corners)) &&
            n > 0) {
            total = dtVdist(c.getPos(), corners.data());
            for (int i = 1; i < n; ++i)
                total += dtVdist(&corners[static_cast<std::size_t>(i - 1) * 3],
                                 &corners[static_cast<std::size_t>(i) * 3]);
            total += dtVdist(&corners[static_cast<std::size_t>(n - 1) * 3], c.getTarget());
            // A corridor cut short of the goal: at least the straight line from its end remains.
            if (c.getLastPoly() != a.goal_ref) total += dtVdist(c.getTarget(), nav_detail::fptr(a.goal));
        }
        a.remaining = total;
        a.remaining_valid = true;
        return total;
    }

    void rebind() {
        for (Agent& a : agents)
            if (a.alive && a.crowd_index >= 0)
                a.position = nav_detail::to_vec(crowd->getAgent(a.crowd_index)->npos);
        crowd.reset();
        query.reset();
        bound_mesh = mesh->impl_->mesh;
        revision = mesh->impl_->revision;
        bound = true;
        for (Agent& a : agents) a.crowd_index = -1;
        if (bound_mesh) {
            crowd.reset(dtAllocCrowd());
            query = nav_detail::make_query(bound_mesh.get(), plan_nodes);
            if (!crowd || !query || !crowd->init(def.max_agents, def.max_agent_radius, bound_mesh.get())) {
                log_error("NavCrowd: crowd init failed; agents stay off the mesh");
                crowd.reset();
                query.reset();
            } else {
                // Velocity sampling presets, cheapest first (NavAvoidance low .. high).
                const unsigned char divs[4] = {5, 5, 7, 7}, rings[4] = {2, 2, 2, 3}, depth[4] = {1, 2, 3, 3};
                for (int i = 0; i < 4; ++i) {
                    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
                    p.velBias = 0.5f;
                    p.adaptiveDivs = divs[i];
                    p.adaptiveRings = rings[i];
                    p.adaptiveDepth = depth[i];
                    crowd->setObstacleAvoidanceParams(i, &p);
                }
            }
        }
        for (Agent& a : agents) {
            if (!a.alive) continue;
            const bool had = a.has_destination;
            const glm::vec3 dest = a.destination;
            a.has_destination = false;
            a.planned = NavPathStatus::none;
            if (a.enabled && place(a, a.position) && had) request(a, dest);
        }
    }

    void sync() {
        if (!bound || mesh->impl_->revision != revision) rebind();
    }

    void turn(Agent& a, float dt) {
        const dtCrowdAgent* ag = crowd_agent(a);
        if (!ag) return;
        // The facing follows the velocity smoothed over heading_smoothing: avoidance picks a
        // new velocity every frame, and among neighbours its choices flicker.
        const glm::vec2 v(ag->vel[0], ag->vel[2]);
        a.heading_velocity += (v - a.heading_velocity) * std::min(1.0f, dt / heading_smoothing);
        const float planar = glm::length(v);
        if (planar < turn_min_speed || glm::length(a.heading_velocity) < turn_min_speed) return;
        float delta = std::remainder(
            glm::degrees(std::atan2(a.heading_velocity.x, a.heading_velocity.y)) - a.yaw, 360.0f);
        const float step = a.angular_speed * dt;
        delta = std::clamp(delta, -step, step);
        a.yaw = std::remainder(a.yaw + delta, 360.0f);
    }
};

NavCrowd::NavCrowd(NavMesh& mesh, const NavCrowdDef& def) : impl_(std::make_unique<Impl>()) {
    impl_->mesh = &mesh;
    impl_->def = def;
    if (def.max_agents < 1 || def.max_agents > 1024) {
        log_warning("NavCrowd: max_agents " + std::to_string(def.max_agents) + " out of 1..1024, clamped");
        impl_->def.max_agents = std::clamp(def.max_agents, 1, 1024);
    }
    if (!(def.max_agent_radius > 0.0f) || !std::isfinite(def.max_agent_radius)) {
        log_warning("NavCrowd: max_agent_radius must be positive; using 2");
        impl_->def.max_agent_radius = 2.0f;
    }
    if (!nav_detail::finite(def.placement_extents)) {
        log_warning("NavCrowd: placement_extents not finite; using the default");
        impl_->def.placement_extents = nav_default_extents;
    }
    impl_->filter.setIncludeFlags(nav_detail::walk_flag);
    impl_->filter.setExcludeFlags(0);
    impl_->sync();
}

NavCrowd::~NavCrowd() = default;

NavAgentId NavCrowd::create_agent(const NavAgentDef& def) {
    auto bad = [](float v, float lo, float hi) { return !std::isfinite(v) || v < lo || v > hi; };
    const char* why = nullptr;
    if (!nav_detail::finite(def.position) || !nav_detail::finite(def.forward))
        why = "position or forward not finite";
    else if (!(def.radius > 0.0f) || bad(def.radius, 0.0f, impl_->def.max_agent_radius))
        why = "radius must be above 0 and at most max_agent_radius";
    else if (!(def.height > 0.0f) || bad(def.height, 0.0f, 1e4f))
        why = "height must be above 0";
    else if (bad(def.speed, 0.0f, 1e4f))
        why = "speed must be 0 or more";
    else if (bad(def.acceleration, 0.0f, 1e6f))
        why = "acceleration must be 0 or more";
    else if (bad(def.stopping_distance, 0.0f, 1e6f))
        why = "stopping_distance must be 0 or more";
    else if (bad(def.angular_speed, 0.0f, 1e6f))
        why = "angular_speed must be 0 or more";
    else if (impl_->live >= impl_->def.max_agents)
        why = "the crowd is full";
    if (why) {
        log_error(std::string("NavCrowd::create_agent: ") + why);
        return {};
    }
    impl_->sync();
    std::uint32_t index = 0;
    if (!impl_->free_slots.empty()) {
        index = impl_->free_slots.back();
        impl_->free_slots.pop_back();
    } else {
        index = static_cast<std::uint32_t>(impl_->agents.size());
        impl_->agents.emplace_back();
    }
    Agent& a = impl_->agents[index];
    const std::uint32_t generation = a.generation + 1 == 0 ? 1 : a.generation + 1;
    a = Agent{};
    a.generation = generation;
    a.alive = true;
    a.radius = def.radius;
    a.height = def.height;
    a.speed = def.speed;
    a.acceleration = def.acceleration;
    a.stopping_distance = def.stopping_distance;
    a.angular_speed = def.angular_speed;
    a.avoidance = def.avoidance;
    a.update_position = def.update_position;
    a.update_rotation = def.update_rotation;
    a.enabled = def.enabled;
    a.user = def.user;
    if (def.forward.x != 0.0f || def.forward.z != 0.0f) a.yaw = yaw_of(def.forward);
    impl_->place(a, def.position);
    ++impl_->live;
    return {index, generation};
}

void NavCrowd::destroy_agent(NavAgentId agent) {
    Agent* a = impl_->get(agent);
    if (!a) return;
    impl_->unplace(*a);
    a->alive = false;
    impl_->free_slots.push_back(agent.index);
    --impl_->live;
}

bool NavCrowd::valid(NavAgentId agent) const {
    return impl_->get(agent) != nullptr;
}
int NavCrowd::agent_count() const {
    return impl_->live;
}

void NavCrowd::update(float dt) {
    if (!std::isfinite(dt) || dt < 0.0f) {
        log_warning("NavCrowd::update: frame time " + std::to_string(dt) + " ignored");
        return;
    }
    if (dt == 0.0f) return;
    impl_->sync();
    if (!impl_->crowd) return;
    impl_->crowd->update(dt, nullptr);
    for (Agent& a : impl_->agents) {
        dtCrowdAgent* ag = a.alive ? impl_->crowd_agent(a) : nullptr;
        if (!ag) continue;
        a.position = nav_detail::to_vec(ag->npos);
        a.remaining_valid = false;
        if (a.has_destination && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            ag->corridor.getLastPoly() == a.goal_ref) {
            const float threshold = std::max(a.stopping_distance, arrive_epsilon);
            // The corner path is never shorter than the straight line, so most frames skip it.
            const bool close =
                glm::distance(a.position, a.goal) < threshold && impl_->remaining(a) < threshold;
            impl_->set_holding(a, close);
        }
        impl_->turn(a, dt);
    }
}

bool NavCrowd::set_destination(NavAgentId agent, glm::vec3 point) {
    Agent* a = impl_->get(agent);
    if (!a || !a->enabled || !nav_detail::finite(point)) return false;
    impl_->sync();
    return impl_->request(*a, point);
}

void NavCrowd::stop(NavAgentId agent) {
    Agent* a = impl_->get(agent);
    if (!a) return;
    a->has_destination = false;
    a->planned = NavPathStatus::none;
    a->remaining_valid = false;
    if (dtCrowdAgent* ag = impl_->crowd_agent(*a)) {
        impl_->crowd->resetMoveTarget(a->crowd_index);
        impl_->set_holding(*a, false);
        dtVset(ag->vel, 0, 0, 0);
        dtVset(ag->nvel, 0, 0, 0);
        dtVset(ag->dvel, 0, 0, 0);
        ag->desiredSpeed = 0.0f;
    }
}

bool NavCrowd::has_destination(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->has_destination;
}

glm::vec3 NavCrowd::destination(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->has_destination ? a->destination : glm::vec3(0.0f);
}

float NavCrowd::remaining_distance(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? impl_->remaining(*a) : inf;
}

float NavCrowd::remaining_distance_lower_bound(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    if (!a || !a->has_destination) return 0.0f;
    const dtCrowdAgent* ag = impl_->crowd_agent(*a);
    // The corner path runs from here through the corridor's end, and on to the goal when the
    // corridor stops short of it: at least the straight line from here to the goal.
    return ag ? dtVdist(ag->corridor.getPos(), nav_detail::fptr(a->goal)) : 0.0f;
}

bool NavCrowd::path_pending(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    if (!a || !a->has_destination) return false;
    const dtCrowdAgent* ag = impl_->crowd_agent(*a);
    return ag && pending(ag->targetState);
}

NavPathStatus NavCrowd::path_status(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    if (!a || !a->has_destination) return NavPathStatus::none;
    const dtCrowdAgent* ag = impl_->crowd_agent(*a);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) return NavPathStatus::failed;
    if (pending(ag->targetState)) return NavPathStatus::pending;
    if (ag->targetState == DT_CROWDAGENT_TARGET_VALID) return a->planned;
    return NavPathStatus::failed;
}

glm::vec3 NavCrowd::next_position(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    if (!a) return glm::vec3(0.0f);
    const dtCrowdAgent* ag = impl_->crowd_agent(*a);
    return ag ? nav_detail::to_vec(ag->npos) : a->position;
}

glm::vec3 NavCrowd::velocity(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    const dtCrowdAgent* ag = a ? impl_->crowd_agent(*a) : nullptr;
    return ag ? nav_detail::to_vec(ag->vel) : glm::vec3(0.0f);
}

glm::vec3 NavCrowd::forward(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    if (!a) return glm::vec3(0.0f, 0.0f, 1.0f);
    const float r = glm::radians(a->yaw);
    return {std::sin(r), 0.0f, std::cos(r)};
}

void NavCrowd::set_forward(NavAgentId agent, glm::vec3 forward) {
    Agent* a = impl_->get(agent);
    if (!a || !std::isfinite(forward.x) || !std::isfinite(forward.z) ||
        (forward.x == 0.0f && forward.z == 0.0f))
        return;
    a->yaw = yaw_of(forward);
    a->heading_velocity = glm::vec2(0.0f);  // a facing given from outside starts afresh
}

bool NavCrowd::warp(NavAgentId agent, glm::vec3 point) {
    Agent* a = impl_->get(agent);
    if (!a) return false;
    if (!nav_detail::finite(point)) {
        log_warning("NavCrowd::warp: position not finite, agent left where it is");
        return false;
    }
    impl_->sync();
    if (!a->enabled) {
        a->position = point;
        glm::vec3 unused(0.0f);
        return impl_->snap(point, unused) != 0;
    }
    const bool had = a->has_destination;
    const glm::vec3 dest = a->destination;
    impl_->unplace(*a);
    a->has_destination = false;
    a->planned = NavPathStatus::none;
    const bool placed = impl_->place(*a, point);
    if (placed && had) impl_->request(*a, dest);
    return placed;
}

glm::vec3 NavCrowd::move_position(NavAgentId agent, glm::vec3 point) {
    Agent* a = impl_->get(agent);
    if (!a) return glm::vec3(0.0f);
    if (!nav_detail::finite(point)) {
        log_warning("NavCrowd::move_position: position not finite, agent left where it is");
        return next_position(agent);
    }
    impl_->sync();
    dtCrowdAgent* ag = impl_->crowd_agent(*a);
    if (!ag || ag->state == DT_CROWDAGENT_STATE_INVALID) {
        // Disabled: remember it. Off the mesh: step onto the mesh if this point is on it.
        if (a->enabled) {
            impl_->unplace(*a);
            a->has_destination = false;
            impl_->place(*a, point);
        } else {
            a->position = point;
        }
        return next_position(agent);
    }
    ag->corridor.movePosition(nav_detail::fptr(point), impl_->query.get(), &impl_->filter);
    dtVcopy(ag->npos, ag->corridor.getPos());
    ag->boundary.reset();  // walls are collected again around the new place
    a->position = nav_detail::to_vec(ag->npos);
    a->remaining_valid = false;
    return a->position;
}

void NavCrowd::set_enabled(NavAgentId agent, bool enabled) {
    Agent* a = impl_->get(agent);
    if (!a || a->enabled == enabled) return;
    impl_->sync();
    if (!enabled) {
        impl_->unplace(*a);
        a->enabled = false;
        a->has_destination = false;
        a->planned = NavPathStatus::none;
    } else {
        a->enabled = true;
        impl_->place(*a, a->position);
    }
}

bool NavCrowd::enabled(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->enabled;
}

bool NavCrowd::is_on_mesh(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->enabled && impl_->on_mesh(*a);
}

namespace {
bool settable(const char* what, float v, float lo, float hi) {
    if (std::isfinite(v) && v >= lo && v <= hi) return true;
    log_warning(std::string("NavCrowd::set_") + what + ": " + std::to_string(v) + " out of range, ignored");
    return false;
}
}  // namespace

float NavCrowd::speed(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->speed : 0.0f;
}

void NavCrowd::set_speed(NavAgentId agent, float speed) {
    Agent* a = impl_->get(agent);
    if (!a || a->speed == speed || !settable("speed", speed, 0.0f, 1e4f)) return;
    a->speed = speed;
    if (!a->holding) impl_->apply_params(*a);
}

float NavCrowd::acceleration(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->acceleration : 0.0f;
}

void NavCrowd::set_acceleration(NavAgentId agent, float acceleration) {
    Agent* a = impl_->get(agent);
    if (!a || a->acceleration == acceleration || !settable("acceleration", acceleration, 0.0f, 1e6f)) return;
    a->acceleration = acceleration;
    impl_->apply_params(*a);
}

float NavCrowd::stopping_distance(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->stopping_distance : 0.0f;
}

void NavCrowd::set_stopping_distance(NavAgentId agent, float distance) {
    Agent* a = impl_->get(agent);
    if (!a || !settable("stopping_distance", distance, 0.0f, 1e6f)) return;
    a->stopping_distance = distance;
}

float NavCrowd::angular_speed(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->angular_speed : 0.0f;
}

void NavCrowd::set_angular_speed(NavAgentId agent, float degrees_per_second) {
    Agent* a = impl_->get(agent);
    if (!a || !settable("angular_speed", degrees_per_second, 0.0f, 1e6f)) return;
    a->angular_speed = degrees_per_second;
}

float NavCrowd::radius(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->radius : 0.0f;
}

void NavCrowd::set_radius(NavAgentId agent, float radius) {
    Agent* a = impl_->get(agent);
    if (!a || a->radius == radius) return;
    if (!settable("radius", radius, 1e-3f, impl_->def.max_agent_radius)) return;
    a->radius = radius;
    impl_->apply_params(*a);
}

float NavCrowd::height(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->height : 0.0f;
}

bool NavCrowd::update_position(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->update_position;
}

void NavCrowd::set_update_position(NavAgentId agent, bool on) {
    if (Agent* a = impl_->get(agent)) a->update_position = on;
}

bool NavCrowd::update_rotation(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a && a->update_rotation;
}

void NavCrowd::set_update_rotation(NavAgentId agent, bool on) {
    if (Agent* a = impl_->get(agent)) a->update_rotation = on;
}

std::uint64_t NavCrowd::user(NavAgentId agent) const {
    const Agent* a = impl_->get(agent);
    return a ? a->user : 0;
}

}  // namespace engine
