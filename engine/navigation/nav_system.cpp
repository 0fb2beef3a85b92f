// NavigationSystem: a world's mesh and crowd, built per scene and stepped once a frame.
//
// Notes:
// - When. The crowd steps in begin_frame, before anything else of the frame, by the frame's game
//   time. Per-frame steps then read positions of this frame (the zombie walker reads
//   next_position() in its per-frame step and its root-motion callback, and both see the same
//   value), and the result does not depend on the order in which systems were added. A
//   destination set during the frame is planned from the next frame on.
// - Who moves the object. With update_position on the agent owns the object's position: each step
//   writes the agent's point (plus base offset) to it. When the game moved such an object since the
//   last step, the agent is first brought along over the surface (walls stop it) and the object
//   then stands where the agent got to, as on a leash to the mesh. A move longer than
//   jump_distance in one frame is a jump and warps the agent instead.
// - With update_position off the game owns the object and the agent leads: while the agent walks
//   a path, moving the object does not pull the agent back (a body that follows its agent by
//   animation and a partial correction each frame, like the zombie walker, would otherwise drag it
//   back every frame and, with an animation slightly slower than the agent, grind to a halt).
//   Once the agent is idle (no path, or arrived) the object's moves bring it along, so an object
//   the game moves about keeps its agent with it.
// - Rotation is handled the same way: the object is turned only while the agent's heading
//   changes, and a turn the game gave the object becomes the agent's heading. An idle archer keeps
//   the facing its aim gave it.
// - Auto braking. The crowd slows every agent over the last two radii before its goal. With
//   auto_braking off the top speed handed to the crowd is raised in that zone by the inverse of
//   the slow-down, so the agent keeps about full speed until it halts.
// - Obstacles. A NavObstacle is a crowd agent of speed 0 with no destination, put back at its
//   object before and after every step: the crowd's collision handling pushes both agents of an
//   overlapping pair apart, and an obstacle that gave way would let a walker through. A NavAgent
//   on the same object is held at the object the same way while it is idle, and the obstacle's
//   own agent is then taken out of the crowd (the two would push each other).
// - Fields are handed to the crowd only when they change, so a bad value logs once. Height and
//   avoidance cannot change on a live crowd agent: the agent is made again, keeping its path.
// - Cache. Built meshes go to "<cache folder>/<scene>.bin" (written aside and renamed into place).
//   The mesh's own key covers the geometry and the settings, so a stale or damaged file is simply
//   rebuilt and rewritten.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>
#include <system_error>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/navigation/navigation.h"

namespace engine {
namespace {

constexpr float moved_epsilon = 1e-4f;    // m; object moves below this are float noise
constexpr float turned_epsilon = 1e-6f;   // change of a unit heading that counts as a turn
constexpr float jump_distance = 2.0f;     // m in one frame; farther is a jump, not a walk
constexpr float arrive_epsilon = 0.05f;   // m; the crowd's arrival for a zero stopping distance
constexpr float max_brake_boost = 20.0f;  // cap on the speed raise without auto braking
constexpr std::size_t max_cache_bytes = std::size_t(512) << 20;

glm::vec3 lift(float d) {
    return {0.0f, d, 0.0f};
}

bool rotation_changed(glm::quat a, glm::quat b) {
    return std::abs(glm::dot(a, b)) < 1.0f - 1e-7f;
}

std::string scene_label(std::string_view scene) {
    return scene.empty() ? std::string("(unnamed scene)") : std::string(scene);
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return {};  // not cached yet
    std::string why;
    std::optional<std::string> text = read_regular_file(path.string(), max_cache_bytes, &why);
    if (!text) {
        log_warning("navigation: cache file " + path.string() + " " + why + "; ignored");
        return {};
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            log_warning("navigation: cannot write cache file " + temp.string());
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        log_warning("navigation: cannot write cache file " + path.string() + ": " + ec.message());
        std::filesystem::remove(temp, ec);
    }
}

}  // namespace

NavigationSystem::NavigationSystem(const NavigationDef& settings)
    : settings_(settings), crowd_(mesh_, settings.crowd) {}

NavigationSystem::~NavigationSystem() = default;

void NavigationSystem::set_geometry_source(GeometrySource source) {
    source_ = std::move(source);
}

std::size_t NavigationSystem::agent_count() const {
    return static_cast<std::size_t>(std::count_if(
        members_.begin(), members_.end(), [](const Ref<NavAgent>& r) { return static_cast<bool>(r); }));
}

std::filesystem::path NavigationSystem::cache_path(std::string_view scene) const {
    if (!settings_.use_cache || scene.empty()) return {};
    // Scene names are file stems already; anything that could climb out of the folder is replaced.
    std::string file;
    for (char ch : scene) {
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '_' || ch == '-' || ch == '.';
        file += plain ? ch : '_';
    }
    if (file.front() == '.') file.front() = '_';
    const std::filesystem::path folder =
        settings_.cache_folder.empty() ? data_folder() / "navcache" : settings_.cache_folder;
    return folder / (file + ".bin");
}

// ---- agents -------------------------------------------------------------------------------------

NavAgent::Synced NavigationSystem::wanted(const NavAgent& a) {
    NavAgent::Synced s;
    s.speed = a.speed;
    s.acceleration = a.acceleration;
    s.angular_speed = a.angular_speed;
    s.stopping_distance = a.stopping_distance;
    s.radius = a.radius;
    s.height = a.height;
    s.avoidance = a.avoidance;
    s.update_position = a.update_position;
    s.update_rotation = a.update_rotation;
    return s;
}

int NavigationSystem::max_agents() const {
    return std::clamp(settings_.crowd.max_agents, 1, 1024);  // as the crowd clamps it
}

void NavigationSystem::attach(NavAgent& agent) {
    const Ref<NavAgent> ref(&agent);
    if (std::find(members_.begin(), members_.end(), ref) == members_.end()) members_.push_back(ref);
    if (!agent.id_) create(agent);
}

void NavigationSystem::detach(NavAgent& agent) {
    crowd_.destroy_agent(agent.id_);
    agent.id_ = {};
    std::erase(members_, Ref<NavAgent>(&agent));
}

void NavigationSystem::create(NavAgent& agent) {
    Object& o = agent.object();
    NavAgentDef d;
    d.position = o.position() - lift(agent.base_offset);
    d.forward = o.forward();
    d.radius = agent.radius;
    d.height = agent.height;
    d.speed = agent.speed;
    d.acceleration = agent.acceleration;
    d.stopping_distance = agent.stopping_distance;
    d.angular_speed = agent.angular_speed;
    d.update_position = agent.update_position;
    d.update_rotation = agent.update_rotation;
    d.avoidance = agent.avoidance;
    d.user = agent.id();
    agent.synced_ = wanted(agent);
    agent.id_ = crowd_.create_agent(d);
    agent.creation_failed_ = !agent.id_;
    agent.failed_full_ = agent.creation_failed_ && crowd_.agent_count() >= max_agents();
    if (agent.failed_full_)
        log_error("NavigationSystem: '" + o.name() + "' gets no navigation agent until the crowd has room");
    else if (agent.creation_failed_)
        log_error("NavigationSystem: '" + o.name() + "' gets no navigation agent until its fields change");
    agent.seen_position_ = o.position();
    agent.seen_rotation_ = o.rotation();
    agent.heading_ = crowd_.forward(agent.id_);
}

void NavigationSystem::sync(NavAgent& agent) {
    const NavAgent::Synced want = wanted(agent);
    if (!agent.id_) {
        if (agent.creation_failed_ &&
            (want != agent.synced_ || (agent.failed_full_ && crowd_.agent_count() < max_agents())))
            create(agent);
        return;
    }
    const NavAgentId id = agent.id_;
    NavAgent::Synced& have = agent.synced_;

    if (want.height != have.height || want.avoidance != have.avoidance) {
        const bool had = crowd_.has_destination(id);
        const glm::vec3 dest = crowd_.destination(id);
        const glm::vec3 at = crowd_.next_position(id);
        crowd_.destroy_agent(id);
        agent.id_ = {};
        create(agent);
        if (agent.id_) {
            crowd_.warp(agent.id_, at);
            if (had) crowd_.set_destination(agent.id_, dest);
        }
        return;
    }

    // Without auto braking the speed is raised where the crowd slows it (see the notes above).
    float speed = want.speed;
    if (!agent.auto_braking && std::isfinite(speed) && speed > 0.0f && crowd_.has_destination(id)) {
        const float zone = 2.0f * crowd_.radius(id);
        if (glm::distance(crowd_.next_position(id), crowd_.destination(id)) < zone) {
            const float r = crowd_.remaining_distance(id);
            if (std::isfinite(r) && r < zone) speed *= std::min(zone / std::max(r, 1e-3f), max_brake_boost);
        }
    }
    if (speed != have.speed) crowd_.set_speed(id, speed);
    if (want.acceleration != have.acceleration) crowd_.set_acceleration(id, want.acceleration);
    if (want.angular_speed != have.angular_speed) crowd_.set_angular_speed(id, want.angular_speed);
    if (want.stopping_distance != have.stopping_distance)
        crowd_.set_stopping_distance(id, want.stopping_distance);
    if (want.radius != have.radius) crowd_.set_radius(id, want.radius);
    if (want.update_position != have.update_position) crowd_.set_update_position(id, want.update_position);
    if (want.update_rotation != have.update_rotation) crowd_.set_update_rotation(id, want.update_rotation);
    have = want;
    have.speed = speed;
}

void NavigationSystem::place_at_object(NavAgent& agent) {
    if (!agent.id_) return;
    Object& o = agent.object();
    crowd_.stop(agent.id_);
    crowd_.warp(agent.id_, o.position() - lift(agent.base_offset));
    crowd_.set_forward(agent.id_, o.forward());
    agent.seen_position_ = o.position();
    agent.seen_rotation_ = o.rotation();
    agent.heading_ = crowd_.forward(agent.id_);
}

void NavigationSystem::begin_frame(World& world) {
    std::erase_if(members_, [](const Ref<NavAgent>& r) { return !r; });
    if (members_.empty()) return;

    for (const Ref<NavAgent>& r : members_) {
        NavAgent& a = *r.get();
        sync(a);
        if (!a.id_) continue;
        Object& o = a.object();
        const glm::vec3 p = o.position();
        if (glm::distance(p, a.seen_position_) > moved_epsilon) {
            const float threshold = std::max(a.stopping_distance, arrive_epsilon);
            // Clearly beyond the threshold by the path's lower bound, the path need not be measured.
            const bool walking = crowd_.has_destination(a.id_) &&
                                 (crowd_.remaining_distance_lower_bound(a.id_) >= threshold + 0.01f ||
                                  !(crowd_.remaining_distance(a.id_) < threshold));
            if (a.update_position || !walking) {
                if (glm::distance(p, a.seen_position_) > jump_distance)
                    crowd_.warp(a.id_, p - lift(a.base_offset));
                else
                    crowd_.move_position(a.id_, p - lift(a.base_offset));
            }
        }
        if (a.update_rotation && rotation_changed(o.rotation(), a.seen_rotation_)) {
            crowd_.set_forward(a.id_, o.forward());
            a.heading_ = crowd_.forward(a.id_);
        }
    }

    place_obstacles(false);
    crowd_.update(world.time().delta_time);
    place_obstacles(true);

    for (const Ref<NavAgent>& r : members_) {
        NavAgent& a = *r.get();
        if (!a.id_) continue;
        Object& o = a.object();
        if (a.update_position) {
            const glm::vec3 p = crowd_.next_position(a.id_) + lift(a.base_offset);
            if (p != o.position()) o.set_position(p);
        }
        const glm::vec3 heading = crowd_.forward(a.id_);
        if (a.update_rotation && glm::distance(heading, a.heading_) > turned_epsilon)
            o.set_rotation(glm::angleAxis(std::atan2(heading.x, heading.z), glm::vec3(0.0f, 1.0f, 0.0f)));
        a.heading_ = heading;
        a.seen_position_ = o.position();
        a.seen_rotation_ = o.rotation();
    }
}

// ---- obstacles ----------------------------------------------------------------------------------

void NavigationSystem::attach(NavObstacle& obstacle) {
    const Ref<NavObstacle> ref(&obstacle);
    if (std::find(obstacles_.begin(), obstacles_.end(), ref) == obstacles_.end()) obstacles_.push_back(ref);
}

void NavigationSystem::detach(NavObstacle& obstacle) {
    crowd_.destroy_agent(obstacle.id_);
    obstacle.id_ = {};
    std::erase(obstacles_, Ref<NavObstacle>(&obstacle));
}

void NavigationSystem::place_obstacles(bool after_step) {
    std::erase_if(obstacles_, [](const Ref<NavObstacle>& r) { return !r; });
    for (const Ref<NavObstacle>& r : obstacles_) {
        NavObstacle& ob = *r.get();
        Object& o = ob.object();
        NavAgent* own = o.get_component<NavAgent>();
        if (own && !(own->is_active_and_enabled() && own->id_)) own = nullptr;
        if (own) {
            // The object's own agent stands in while idle: held at the object.
            crowd_.destroy_agent(ob.id_);
            ob.id_ = {};
            if (after_step && !crowd_.has_destination(own->id_)) {
                crowd_.warp(own->id_, o.position() - lift(own->base_offset));
                own->seen_position_ = o.position();
            }
            continue;
        }
        if (ob.id_ && (ob.radius != ob.made_radius_ || ob.height != ob.made_height_)) {
            crowd_.destroy_agent(ob.id_);
            ob.id_ = {};
        }
        if (!ob.id_) {
            NavAgentDef d;
            d.position = o.position();
            d.radius = ob.radius;
            d.height = ob.height;
            d.speed = 0.0f;
            d.acceleration = 0.0f;
            d.update_position = false;
            d.update_rotation = false;
            d.avoidance = NavAvoidance::none;
            d.user = ob.id();
            ob.made_radius_ = ob.radius;
            ob.made_height_ = ob.height;
            ob.id_ = crowd_.create_agent(d);
            if (!ob.id_) log_error("NavigationSystem: '" + o.name() + "' gets no navigation obstacle");
            continue;
        }
        crowd_.warp(ob.id_, o.position());
    }
}

// ---- scenes -------------------------------------------------------------------------------------

NavBuildReport NavigationSystem::rebuild(World& world) {
    const std::string& scene = world.active_scene_name();
    const std::string label = scene_label(scene);
    vertices_.clear();
    indices_.clear();
    if (source_) source_(world, vertices_, indices_);
    for (NavSurface* s : world.find_components<NavSurface>())
        if (s->enabled()) s->append_triangles(vertices_, indices_);
    std::erase_if(members_, [](const Ref<NavAgent>& r) { return !r; });

    NavBuildReport report;
    if (indices_.empty()) {
        mesh_.clear();
        report.error = "no walkable geometry";
        if (!members_.empty()) log_warning("navigation: " + label + " has agents but no walkable geometry");
    } else {
        NavMeshDef def = settings_.mesh;
        def.vertices = vertices_;
        def.indices = indices_;
        const std::filesystem::path path = cache_path(scene);
        if (path.empty()) {
            report = mesh_.build(def);
        } else {
            std::vector<std::uint8_t> bytes = read_file(path);
            report = mesh_.build_cached(def, bytes);
            if (report.ok && !report.from_cache) write_file(path, bytes);
        }
        const std::string ms = std::to_string(static_cast<long long>(std::lround(report.build_ms)));
        if (!report.ok) {
            // The old mesh belongs to other geometry: agents must not walk it.
            mesh_.clear();
            log_error("navigation: building " + label + " failed: " + report.error);
        } else if (report.from_cache) {
            log_info("navigation: loaded " + label + " from cache in " + ms + " ms");
        } else {
            log_info("navigation: built " + label + " in " + ms + " ms");
        }
    }
    for (const Ref<NavAgent>& r : members_) place_at_object(*r.get());
    place_obstacles(false);
    return report;
}

void NavigationSystem::scene_loaded(World& world) {
    rebuild(world);
}

void NavigationSystem::scene_unloading(World&) {
    mesh_.clear();
}

}  // namespace engine
