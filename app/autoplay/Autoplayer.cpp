// Notes
// - One finger, id 0, through the window's own event path (feed_window_event), so the aim
//   control, the look and the panels see exactly what a touch gives them.
// - An aim: press where the drag to the target fits on the screen; drag each frame by the
//   angle still missing (the archer's bow says where the arrow would go now); once the aiming
//   pose has settled, the aim is on the part and the label names it, add the lead for the
//   zombie's walk during the flight, hold still a few frames so the path drawn last is the
//   final aim (the arrow leaves along it), and lift.
// - Parts are tried head first, then spine and pelvis; a zombie whose parts the label never
//   confirms (a rock or another zombie in the way) rests a while and the next nearest is tried.
// - Zombies are told apart by slot; their walk is measured from their root positions.
#include "app/autoplay/Autoplayer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/autoplay/Sight.h"
#include "app/runtime/runtime.h"
#include "archer/ArcherActions.h"
#include "archer/Arrow_Hit.h"
#include "archer/MouseLook.h"
#include "engine/input/input.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "level/GameManager.h"
#include "level/StartLevel.h"
#include "selection/LevelsTable.h"
#include "selection/TableLevel.h"
#include "ui/WinDialog.h"

namespace autoplay {

LevelId next_level(LevelId id) {
    if (id.level < GlobalData::kLevelsPerMission) return {id.mission, id.level + 1};
    return {id.mission + 1, 1};
}

int play_index(LevelId id) {
    return (id.mission - 1) * GlobalData::kLevelsPerMission + (id.level - 1);
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFinger = 0;
/// Still frames between the last drag and the lift: the arrow leaves along the path drawn last,
/// and the label that confirmed the part may have been drawn a frame before the look turned.
constexpr int kHoldFrames = 3;
/// The aiming pose raises the bow over about half a second; aims are judged after that.
constexpr double kPoseSeconds = 0.5;
/// Offsets (degrees) from the flown aim at which the label is read, nearest first.
constexpr Aim kScan[] = {{0.0f, 0.0f},  {0.0f, -0.08f}, {0.0f, 0.08f},  {0.0f, -0.16f},
                         {0.0f, 0.16f}, {0.0f, -0.24f}, {0.0f, 0.24f},  {0.0f, -0.32f},
                         {0.0f, 0.32f}, {0.0f, -0.4f},  {-0.08f, 0.0f}, {0.08f, 0.0f}};
constexpr int kScanCount = static_cast<int>(sizeof kScan / sizeof kScan[0]);
/// Seconds an aim may last before the bot lets go wherever it points.
constexpr double kLongestAim = 4.0;
/// Seconds a zombie rests after its parts could not be confirmed.
constexpr double kRest = 2.0;
/// Seconds of flight beyond which the bot rather walks closer: the zombie may turn meanwhile.
constexpr float kComfortFlight = 0.9f;
/// Seconds after a shot for which walking closer is preferred to a long shot.
constexpr double kLongestWalk = 30.0;
/// m; a shot's line must pass scenery by this much: the arrow is longer than its traced tip,
/// the raised bow sits a little off the resting one, and the zombie walks on during the aim.
constexpr float kLineMargin = 0.2f;
/// Seconds of walking without coming nearer after which the zombie walked to is left for
/// kWalkRest seconds.
constexpr double kGiveUpWalk = 10.0;
constexpr double kWalkRest = 40.0;
/// m; a zombie this much higher than the archer stands on a mesa, and is walked to only as
/// near as kStandBack.
constexpr float kHighGround = 2.0f;
constexpr float kStandBack = 25.0f;
/// Seconds from letting go of the joystick to the aim.
constexpr double kWalkSettle = 0.3;
/// Degrees of turn beyond which the archer is turned with the joystick before the aim.
constexpr float kTurnFirst = 10.0f;
/// Seconds the win dialog is given to come in before "Next" is looked for no more.
constexpr double kNextPatience = 6.0;
/// Seconds after a tap on "Next" before it is tapped again.
constexpr double kNextRetry = 1.0;
/// Highest pitch the look reaches above the base (its limit is 20 degrees).
constexpr float kMaxPitch = 19.5f;

struct Part {
    const char* bone;
    const char* prefix;  ///< what the predicted path's label starts with on this part
    float radius;        ///< m, about the part's half width
};
constexpr Part kParts[] = {
    {"Bip001 Head", "Head/", 0.11f},
    {"Bip001 Spine", "Spine/", 0.14f},
    {"Bip001 Pelvis", "Body/", 0.14f},
};
constexpr int kPartCount = 3;

engine::Object* find_below(engine::Object& root, std::string_view name) {
    if (root.name() == name) return &root;
    for (engine::Object* c : root.children())
        if (engine::Object* f = find_below(*c, name)) return f;
    return nullptr;
}

glm::vec3 part_centre(engine::Object& bone) {
    if (auto* c = bone.get_component<engine::Collider>()) return bone.transform_point(c->center());
    return bone.position();
}

bool shown(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o && o->local_scale().x > 0.0f;
}

std::string label_text(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    auto* t = o ? o->get_component<engine::Text>() : nullptr;
    return t ? t->text : std::string();
}

bool alive(const engine::Ref<engine::Object>& z) {
    return z && !z->is_destroying() && !Arrow_Hit::IsKilled(*z);
}

/// The zombie slot an object (a bone, a hit box) belongs to, or -1.
int zombie_of(engine::Object* o) {
    for (; o; o = o->parent())
        for (int i = 0; i < GameManager::kZombieSlots; ++i)
            if (GameManager::ZombieToShoot[i].get() == o) return i;
    return -1;
}

float degrees_of(float radians) {
    return radians * 57.2957795f;
}

}  // namespace

bool control_point(engine::World& world, std::string_view name, glm::vec2& at) {
    auto* ui = world.get_system<engine::UiSystem>();
    if (!ui) return false;
    std::string why;
    const std::optional<glm::vec2> found = engine::locate_control(world, name, ui->screen_size(), why);
    if (found) at = *found;
    return found.has_value();
}

struct Track {
    std::uint64_t id = 0;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    double time = -1.0;
    double rest_until = -1.0;
    double walk_rest_until = -1.0;  ///< not walked to before this
};

struct Autoplayer::State {
    // The finger.
    bool down = false;
    glm::vec2 at{0.0f};
    int lift_in = 0;  ///< > 0: a tap is under way; lifts when it counts down to 0

    // The level in play.
    bool in_level = false;
    LevelId playing;
    double level_start = 0.0;
    Clock::time_point wall_start;
    int shots = 0;
    int panels = 0;  ///< out-of-arrows panels opened
    bool recorded = false;
    double ended_at = 0.0;  ///< when the level was recorded
    double next_tapped_at = -1e9;
    double released_at = -1e9;
    double soak_start = -1.0;
    bool refreshed = false;  ///< soak: the refresh button was tapped in this visit of the level

    // Walking with the joystick.
    bool walking = false;
    double walk_released_at = -1e9;
    int walk_goal = -1;         ///< zombie slot walked to
    double walk_gain_at = 0.0;  ///< when the walk last came 1 m nearer to it
    glm::vec2 walk_centre{0.0f};
    float walk_best = 0.0f;  ///< m, the nearest the archer has come to the zombie
    double walk_progress_at = 0.0;
    double walk_aside_until = -1.0;
    float walk_side = 1.0f;

    // The aim.
    bool aiming = false;
    int target = -1;  ///< zombie slot
    int part = 0;
    int frames_on_aim = 0;
    int scan = 0;  ///< index into kScan
    int hold = 0;
    double pressed_at = 0.0;
    int frames_since_press = 0;
    bool confirmed = false;
    DragGain gain;
    glm::vec2 screen{1280.0f, 720.0f};

    std::array<Track, GameManager::kZombieSlots> tracks;
};

Autoplayer::Autoplayer(engine::World& world, Options options)
    : world_(world), options_(std::move(options)), s_(new State) {}

Autoplayer::~Autoplayer() {
    delete s_;
}

bool Autoplayer::begin(std::string& error) {
    if (!options_.open_level) {
        error = "no way to open a level";
        return false;
    }
    if (play_index(options_.to) < play_index(options_.from)) {
        error = "the last level comes before the first";
        return false;
    }
    return options_.open_level(world_, options_.from, error);
}

namespace {

void send(engine::World& world, engine::WindowEventType type, glm::vec2 at) {
    engine::WindowEvent e;
    e.type = type;
    e.id = kFinger;
    e.position = at;
    feed_window_event(world, e);
}

}  // namespace

void Autoplayer::before_frame() {
    if (finished_) return;
    State& s = *s_;
    engine::World& w = world_;
    const double now = w.time().time;

    auto press = [&](glm::vec2 at) {
        s.down = true;
        s.at = at;
        send(w, engine::WindowEventType::finger_down, at);
    };
    auto move_to = [&](glm::vec2 at) {
        s.at = at;
        send(w, engine::WindowEventType::finger_move, at);
    };
    auto lift = [&] {
        if (s.walking) s.walk_released_at = now;
        s.down = false;
        s.walking = false;
        send(w, engine::WindowEventType::finger_up, s.at);
    };
    auto tap = [&](const char* control) {
        glm::vec2 at;
        if (!control_point(w, control, at)) return false;
        engine::log_info(std::string("autoplay: tap \"") + control + "\" in " + w.active_scene_name());
        press(at);
        s.lift_in = 2;
        return true;
    };

    if (s.lift_in > 0) {
        if (--s.lift_in == 0) lift();
        return;
    }
    GameManager* gm = GameManager::instance.get();
    if (!gm || w.has_pending_load() || w.active_scene_name() != kInLevelScene) return;

    // The walk of every zombie, from its root.
    for (int i = 0; i < GameManager::kZombieSlots; ++i) {
        Track& t = s.tracks[i];
        const engine::Ref<engine::Object>& z = GameManager::ZombieToShoot[i];
        if (!alive(z)) continue;
        const glm::vec3 p = z->position();
        if (t.id != z->id()) {
            t = Track{};
            t.id = z->id();
        } else if (now > t.time + 1e-6) {
            const glm::vec3 v = (p - t.position) / static_cast<float>(now - t.time);
            t.velocity += (v - t.velocity) * 0.25f;
        }
        t.position = p;
        t.time = now;
    }

    // A new level (built in place by "Next" or "Back", or opened).
    const LevelId here{GlobalData::g_CurrentMission, GlobalData::g_CurrentLevel};
    if (!s.in_level || !(here == s.playing) || (s.recorded && gm->isRunning)) {
        s.in_level = true;
        s.playing = here;
        s.level_start = now;
        s.wall_start = Clock::now();
        s.shots = 0;
        s.panels = 0;
        s.recorded = false;
        s.aiming = false;
        s.released_at = -1e9;
        for (Track& t : s.tracks) t.rest_until = t.walk_rest_until = -1.0;
        s.walk_goal = -1;
        s.refreshed = false;
        if (s.soak_start < 0.0) s.soak_start = now;
        if (s.down) lift();
        return;
    }

    auto record = [&](bool won) {
        LevelResult r;
        r.id = s.playing;
        r.zombies = gm->ZombieToKill;
        r.arrows_given = gm->ArrowTotalCount;
        r.arrows_used = s.shots;
        r.head = gm->ShotOnHeadAndNeck;
        r.body = gm->ShotOnBodyAndLegs;
        r.limb = gm->ShotOnArmsAndFeet;
        r.score = gm->LevelScore();
        r.over_budget = s.shots > r.arrows_given + r.arrows_given / 2;
        r.won = won && !r.over_budget;
        r.stars = r.won && WinDialog::instance ? static_cast<int>(WinDialog::instance->starsNumber) : 0;
        r.simulated_seconds = now - s.level_start;
        r.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - s.wall_start).count();
        results_.push_back(r);
        s.recorded = true;
        s.ended_at = now;
        if (!r.won)
            engine::log_warning("autoplay: mission " + std::to_string(r.id.mission) + " level " +
                                std::to_string(r.id.level) + " not won within its arrows (" +
                                std::to_string(r.arrows_used) + " used of " + std::to_string(r.arrows_given) +
                                " + " + std::to_string(r.arrows_given / 2) + ")");
    };
    // Moves on from a level that is over: "Next" on the win dialog where it stays in the level
    // scene (once the dialog has come in), else the opener. A soak goes back from the level
    // after the soaked one to the soaked one by the opener.
    auto move_on = [&](bool won) {
        const bool soaking = options_.soak_seconds > 0.0f;
        if (soaking && now - s.soak_start >= options_.soak_seconds) {
            finished_ = true;
            return;
        }
        if (!soaking && s.playing == options_.to) {
            finished_ = true;
            return;
        }
        const LevelId next = soaking && !(s.playing == options_.from) ? options_.from : next_level(s.playing);
        const bool table_end = TableLevel::selectedLevel &&
                               TableLevel::selectedLevel->ID == static_cast<int>(LevelsTable::levels.size());
        if (won && !table_end && next == next_level(s.playing)) {
            // One tap, then a while for it to take: the dialog may still be coming in.
            if (now - s.next_tapped_at < kNextRetry) return;
            // An ad shown over the dialog is closed first, once it offers its close button.
            if (tap("TestAdClose") || tap("WinNextButton")) {
                s.next_tapped_at = now;
                return;
            }
            if (now - s.ended_at < kNextPatience) return;
        }
        std::string error;
        if (!options_.open_level(w, next, error)) {
            error_ = error;
            finished_ = true;
        }
    };

    // The level is won: the win dialog is up.
    if (shown(w, "WinDialogTitle") && !gm->isRunning) {
        if (!s.recorded) record(true);
        if (s.down) {
            lift();
            return;
        }
        move_on(true);
        return;
    }
    // In soak play any level but the soaked one and the one after it is only passed through:
    // back at once.
    if (options_.soak_seconds > 0.0f && !(s.playing == options_.from) &&
        !(s.playing == next_level(options_.from)) && !s.down && s.shots == 0 && now - s.level_start > 0.2) {
        if (now - s.soak_start >= options_.soak_seconds) {
            finished_ = true;
            return;
        }
        if (tap("BackButton")) return;
    }
    // Out of time, or dry again after the free half: the level is not won within its arrows.
    const bool spent = gm->ArrowLeft <= 0 && s.panels >= 1 && !s.down;
    if ((now - s.level_start > options_.level_time_limit || spent) && !s.recorded) {
        if (s.down) {
            lift();
            return;
        }
        record(false);
        move_on(false);
        return;
    }
    if (shown(w, "OutOfArrowPanel")) {
        tap("OutOfArrowContinue");
        return;
    }
    if (s.recorded) return;

    engine::Object* archer = w.find("sd_Archer");
    engine::Object* bow = w.find("ArrowHere");
    if (!archer || !bow) return;
    auto* physics = w.get_system<engine::PhysicsSystem>();
    Ballistics ballistics;
    ballistics.speed =
        GlobalData::myArcherPower / ArcherActions::kArrowMass * engine::PhysicsWorld::fixed_step;
    ballistics.gravity = physics ? -physics->physics().gravity().y : 9.81f;
    ballistics.step = engine::PhysicsWorld::fixed_step;

    // The arrow on the bow says where a shot would go now.
    auto current_aim = [&](Aim& aim) {
        engine::Object* arrow = bow->find_child("Arrow(Clone)");
        if (!arrow || !arrow->child(0) || !arrow->child(1)) return false;
        const glm::vec3 d = arrow->child(0)->position() - arrow->child(1)->position();
        if (glm::length(d) < 1e-6f) return false;
        aim = aim_of(glm::normalize(d));
        return true;
    };
    // A zombie behind a rock is no target from here (see Sight.h).
    engine::QueryFilter line_filter;
    line_filter.include_triggers = false;
    for (unsigned layer : {9u, 10u, 11u}) line_filter.layer_mask &= ~(1u << layer);
    if (auto* b = archer->get_component<engine::Body>()) line_filter.skip_body = b->body_id();
    if (auto* c = archer->get_component<engine::CharacterController>())
        line_filter.skip_character = c->character_id();
    // Where the bow will be once the archer has turned to `aim` (it sits ahead of the archer).
    auto turned_bow = [&](Aim aim) {
        const glm::vec3 centre = archer->position();
        const float turn = (aim.yaw - aim_of(archer->forward()).yaw) * 0.0174532925f;
        return centre + glm::angleAxis(turn, glm::vec3(0.0f, 1.0f, 0.0f)) * (bow->position() - centre);
    };
    auto is_zombie = [](engine::Object* o) { return zombie_of(o) >= 0; };
    auto part_of = [&](int slot, int part, glm::vec3& at) {
        const engine::Ref<engine::Object>& z = GameManager::ZombieToShoot[slot];
        if (!alive(z)) return false;
        engine::Object* bone = find_below(*z, kParts[part].bone);
        if (!bone) return false;
        at = part_centre(*bone);
        return true;
    };
    // Nearest living zombie whose head a low arc reaches within the look's pitch.
    // A long flight gives the walk time to turn: only zombies within kComfortFlight when
    // `comfortable`.
    auto pick = [&](int& slot, bool comfortable = false) {
        slot = -1;
        const glm::vec3 from = bow->position();
        // Nearest first; only those are looked along until one is in sight (each look steps a
        // whole flight).
        std::array<std::pair<float, int>, GameManager::kZombieSlots> near{};
        std::array<Aim, GameManager::kZombieSlots> aims{};
        std::array<glm::vec3, GameManager::kZombieSlots> heads{};
        int count = 0;
        for (int i = 0; i < GameManager::kZombieSlots; ++i) {
            glm::vec3 head;
            if (s.tracks[i].rest_until > now || !part_of(i, 0, head)) continue;
            const Solution sol = solve(from, head, ballistics);
            if (!sol.reachable || std::abs(sol.aim.pitch) > kMaxPitch) continue;
            if (comfortable && sol.flight_time > kComfortFlight) continue;
            aims[i] = sol.aim;
            heads[i] = head;
            near[count++] = {glm::distance(from, head), i};
        }
        std::sort(near.begin(), near.begin() + count);
        for (int k = 0; k < count; ++k) {
            const int i = near[k].second;
            if (clear_line(w, turned_bow(aims[i]), aims[i], heads[i], ballistics, line_filter, kLineMargin,
                           is_zombie)) {
                slot = i;
                return true;
            }
        }
        return false;
    };
    auto rest_target = [&] {
        if (s.target >= 0) s.tracks[s.target].rest_until = now + kRest;
        s.target = -1;
        s.part = 0;
        s.scan = 0;
        s.frames_on_aim = 0;
    };

    // Nothing in reach: walk towards the nearest zombie with the joystick, as a player does.
    // The joystick moves the archer relative to the view; a walk that stops gaining ground
    // turns aside for a while.
    auto walk = [&] {
        const glm::vec3 here = archer->position();
        // Towards the nearest zombie not given up on: one on a mesa's top, or walking where
        // the walk only presses the archer into a rock face, is left for a while.
        float best = 1e9f;
        int goal_slot = -1;
        for (int i = 0; i < GameManager::kZombieSlots; ++i) {
            const engine::Ref<engine::Object>& z = GameManager::ZombieToShoot[i];
            if (!alive(z) || s.tracks[i].walk_rest_until > now) continue;
            const float d = glm::distance(here, z->position());
            if (d < best) {
                best = d;
                goal_slot = i;
            }
        }
        if (goal_slot < 0) {
            for (Track& t : s.tracks) t.walk_rest_until = -1.0;
            return;
        }
        glm::vec3 goal = GameManager::ZombieToShoot[goal_slot]->position();
        // A zombie up on a mesa is seen from a distance, over the edge, not from its foot: the
        // walk goes to a spot well back from it on this side.
        if (goal.y > here.y + kHighGround) {
            glm::vec3 back = here - goal;
            back.y = 0.0f;
            if (glm::length(back) > 1e-3f) goal += glm::normalize(back) * kStandBack;
            best = glm::distance(glm::vec2(here.x, here.z), glm::vec2(goal.x, goal.z));
        }
        if (goal_slot != s.walk_goal) {
            s.walk_goal = goal_slot;
            s.walk_best = best;
            s.walk_gain_at = now;
        } else if (best < s.walk_best - 1.0f) {
            s.walk_best = best;
            s.walk_gain_at = now;
        } else if (now - s.walk_gain_at > kGiveUpWalk) {
            s.tracks[goal_slot].walk_rest_until = now + kWalkRest;
            s.walk_goal = -1;
            return;
        }
        engine::Object* view = w.find_with_tag("MainCamera");
        glm::vec2 knob;
        if (!s.walking) {
            if (!view || !control_point(w, "JoystickCnob", knob)) return;
            press(knob);
            s.walking = true;
            s.walk_centre = knob;
            s.walk_best = best;
            s.walk_progress_at = now;
            s.walk_aside_until = -1.0;
            return;
        }
        if (best < s.walk_best - 1.0f) {
            s.walk_best = best;
            s.walk_progress_at = now;
        } else if (now - s.walk_progress_at > 3.0 && s.walk_aside_until < now) {
            s.walk_aside_until = now + 2.0;
            s.walk_progress_at = now + 2.0;
            s.walk_side = -s.walk_side;
        }
        // Round what stands in the way: along the walkable mesh's path to the zombie, to its
        // first corner that is not underfoot.
        glm::vec3 to = goal - here;
        if (auto* nav = w.get_system<engine::NavigationSystem>()) {
            const engine::NavPath path = nav->mesh().find_path(here, goal);
            if (path.status != engine::NavPathStatus::failed)
                for (std::size_t k = 1; k < path.points.size(); ++k) {
                    glm::vec3 d = path.points[k] - here;
                    d.y = 0.0f;
                    if (glm::length(d) > 0.6f) {
                        to = d;
                        break;
                    }
                }
        }
        to.y = 0.0f;
        if (s.walk_aside_until > now) to = glm::cross(to, glm::vec3(0.0f, s.walk_side, 0.0f));
        if (!view || glm::length(to) < 1e-3f) return;
        glm::vec3 f = view->forward();
        f.y = 0.0f;
        if (glm::length(f) < 1e-6f) return;
        f = glm::normalize(f);
        const glm::vec3 r = glm::normalize(glm::cross(f, glm::vec3(0.0f, -1.0f, 0.0f)));
        glm::vec2 dir{glm::dot(to, r), glm::dot(to, f)};
        dir = glm::normalize(dir);
        float range = 100.0f;
        if (engine::Object* back = w.find("JoystickBackground"))
            if (auto* rect = back->get_component<engine::UiRect>()) {
                const engine::UiBox box = rect->screen_rect();
                range = std::max(10.0f, 0.45f * (box.max.x - box.min.x));
            }
        move_to(s.walk_centre + dir * range);
    };

    static const bool trace = std::getenv("DEADEYE_AUTOPLAY_DEBUG") != nullptr;
    if (trace && static_cast<int>(now * 60.0) % 10 == 0) {
        Aim bowaim;
        if (current_aim(bowaim)) std::fprintf(stderr, "   bow aim %.1f %.1f\n", bowaim.yaw, bowaim.pitch);
        const glm::vec3 a = archer->position();
        std::fprintf(stderr,
                     "t=%.2f archer %.2f %.2f %.2f yaw %.1f down %d walking %d aiming %d target %d arrows %d "
                     "label %s\n",
                     now, a.x, a.y, a.z, aim_of(archer->forward()).yaw, s.down, s.walking, s.aiming, s.target,
                     gm->ArrowLeft, label_text(w, "PredictHitLabel").c_str());
    }
    if (s.walking && s.aiming) s.walking = false;
    if (!s.down || s.walking) {
        const auto* actions = archer->get_component<ArcherActions>();
        const float flight = actions ? actions->ArrowFlyingDuration : 3.0f;
        if (now - s.released_at < flight || shown(w, "ProgressBarUI15")) return;
        // Soak play taps the refresh button after the first shot of each visit: it restarts the
        // level in place, so the count of the level starts again with it.
        if (options_.soak_seconds > 0.0f && s.shots == 1 && !s.refreshed && !s.walking) {
            s.refreshed = true;
            if (tap("RefreshButton")) {
                s.shots = 0;
                s.panels = 0;
                s.level_start = now;
                s.wall_start = Clock::now();
                s.target = -1;
                for (Track& t : s.tracks) t.rest_until = t.walk_rest_until = -1.0;
                return;
            }
        }
        if (gm->ArrowLeft <= 0) {
            if (s.walking) {
                lift();
                return;
            }
            // Dry: the aim control opens the out-of-arrows panel, which hands out the free half.
            glm::vec2 at;
            if (control_point(w, "BigAimButton", at)) {
                press(at);
                s.lift_in = 2;
                ++s.panels;
            }
            return;
        }
        int slot = -1;
        // Walk closer while that pays: the nearest zombie is far, and the walk has not gone on
        // too long since the last shot.
        const bool may_walk = now - std::max(s.released_at, s.level_start) < kLongestWalk;
        if (!pick(slot, may_walk) && !(!may_walk && pick(slot))) {
            walk();
            return;
        }
        // Press where the whole drag to the target fits on the screen.
        if (auto* ui = w.get_system<engine::UiSystem>()) s.screen = ui->screen_size();
        float axis_per_pixel = 0.002f, reference = 1080.0f;
        if (auto* input = engine::InputSystem::of(w)) {
            axis_per_pixel = input->input().settings().pointer_axis_scale;
            reference = input->input().settings().reference_height;
        }
        s.gain =
            drag_gain(axis_per_pixel, reference, s.screen.y, MouseLook::AimDragRate, MouseLook::AimDragRate);
        glm::vec3 head;
        part_of(slot, 0, head);
        const Aim facing = aim_of(archer->forward());
        const Aim need = aim_difference(facing, solve(bow->position(), head, ballistics).aim);
        const glm::vec2 drag = drag_for(need, s.gain);
        const glm::vec2 margin{8.0f, 8.0f};
        // A wide turn: the joystick's sideways push turns the archer first, as a player does.
        // The look turns the archer about a point off its centre, so a wide turn made with the
        // aim drag carries the archer sideways, into a rock it stands by.
        if (std::abs(need.yaw) > kTurnFirst || std::abs(drag.x) > 0.85f * (s.screen.x - 2.0f * margin.x)) {
            glm::vec2 knob;
            if (!s.walking) {
                if (!control_point(w, "JoystickCnob", knob)) return;
                press(knob);
                s.walking = true;
                s.walk_centre = knob;
                return;
            }
            float range = 100.0f;
            if (engine::Object* back = w.find("JoystickBackground"))
                if (auto* rect = back->get_component<engine::UiRect>()) {
                    const engine::UiBox box = rect->screen_rect();
                    range = std::max(10.0f, 0.45f * (box.max.x - box.min.x));
                }
            // Gentler as the turn closes, so it stops near the aim.
            const float push = std::clamp(std::abs(need.yaw) / 40.0f, 0.25f, 1.0f) * range;
            move_to(s.walk_centre + glm::vec2(need.yaw > 0.0f ? push : -push, 0.0f));
            return;
        }
        if (s.walking) {
            // In reach: let go of the joystick; the aim begins next frame.
            lift();
            return;
        }
        // The walk comes to rest before the aim: the archer's stride carries on a moment.
        if (now - s.walk_released_at < kWalkSettle) return;
        glm::vec2 at = glm::clamp(s.screen * 0.5f - drag * 0.5f, margin, s.screen - margin);
        // Off the heads-up buttons and the joystick: the aim control must be what is under it.
        engine::Object* aim_control = w.find("BigAimButton");
        auto on_aim_control = [&](glm::vec2 p) {
            for (engine::Object* hit = engine::ui_hit_test(w, p); hit; hit = hit->parent())
                if (hit == aim_control) return true;
            return false;
        };
        bool found = on_aim_control(at);
        for (int ring = 1; ring < 12 && !found; ++ring)
            for (int k = 0; k < 8 && !found; ++k) {
                const float a = static_cast<float>(k) * 0.785398f;
                const glm::vec2 p = glm::clamp(at + glm::vec2(std::cos(a), std::sin(a)) * (40.0f * ring),
                                               margin, s.screen - margin);
                if (on_aim_control(p)) {
                    at = p;
                    found = true;
                }
            }
        if (!found) return;
        press(at);
        s.aiming = true;
        s.target = slot;
        s.part = 0;
        s.scan = 0;
        s.frames_on_aim = 0;
        s.hold = 0;
        s.confirmed = false;
        s.pressed_at = now;
        s.frames_since_press = 0;
        return;
    }

    // The finger is down: aiming.
    ++s.frames_since_press;
    Aim now_aim;
    if (!current_aim(now_aim)) {
        // The press was refused (an arrow still flying): lift and try again later.
        if (s.frames_since_press > 3) {
            lift();
            s.aiming = false;
        }
        return;
    }
    if (s.hold > 0) {
        if (--s.hold == 0) {
            lift();
            s.aiming = false;
            ++s.shots;
            ++stats_.shots;
            s.released_at = now;
            if (s.target >= 0) s.tracks[s.target].rest_until = -1.0;
        }
        return;
    }
    glm::vec3 point;
    if (s.target < 0 || !part_of(s.target, s.part, point)) {
        rest_target();
        int slot = -1;
        if (!pick(slot)) return;  // nothing to aim at: keep holding
        s.target = slot;
        if (!part_of(slot, 0, point)) return;
    }
    const glm::vec3 from = bow->position();
    const Solution sol = solve(from, point, ballistics);
    if (!sol.reachable) {
        rest_target();
        return;
    }
    auto drag_by = [&](Aim turn) {
        const glm::vec2 want = s.at + drag_for(turn, s.gain);
        const glm::vec2 got = glm::clamp(want, glm::vec2(0.0f), s.screen);
        move_to(got);
        return glm::distance(want, got) < 0.5f;
    };
    // Lets go at the flown aim plus the lead for the walk: where the part will be on arrival.
    auto shoot = [&](Aim err) {
        const Track& t = s.tracks[s.target];
        const float delay = static_cast<float>(kHoldFrames) / 60.0f + 0.01f;
        const Solution lead = solve_lead(from, point, t.velocity, delay, ballistics);
        if (lead.reachable) {
            const Aim d = aim_difference(sol.aim, lead.aim);
            err.yaw += d.yaw;
            err.pitch += d.pitch;
        }
        drag_by(err);
        s.hold = kHoldFrames;
    };
    if (now - s.pressed_at > kLongestAim) {
        ++stats_.unconfirmed;
        shoot(aim_difference(now_aim, sol.aim));
        return;
    }

    // The label is judged at the flown aim first, then at small offsets around it: a drawn path
    // a little off the flown one still shows the line to the part is clear.
    const Aim offset = kScan[s.scan];
    Aim want = sol.aim;
    want.yaw += offset.yaw;
    want.pitch += offset.pitch;
    const Aim err = aim_difference(now_aim, want);
    const float distance = glm::distance(from, point);
    const float tolerance =
        std::max(0.01f, degrees_of(kParts[s.part].radius * 0.4f / std::max(distance, 1.0f)));
    const bool on_aim = std::abs(err.yaw) <= tolerance && std::abs(err.pitch) <= tolerance;
    const bool settled = now - s.pressed_at >= kPoseSeconds;
    s.frames_on_aim = on_aim ? s.frames_on_aim + 1 : 0;

    static const bool debug = std::getenv("DEADEYE_AUTOPLAY_DEBUG") != nullptr;
    if (debug && settled && s.frames_since_press % 15 == 0)
        std::fprintf(stderr, "t=%.2f slot=%d part=%d scan=%d dist=%.1f err=(%.3f,%.3f) tol=%.3f label=%s\n",
                     now, s.target, s.part, s.scan, distance, err.yaw, err.pitch, tolerance,
                     label_text(w, "PredictHitLabel").c_str());

    // Two frames on the aim: the label has seen it (it may be drawn before the look turns).
    if (settled && s.frames_on_aim >= 2) {
        const std::string label = label_text(w, "PredictHitLabel");
        if (label.rfind(kParts[s.part].prefix, 0) == 0) {
            if (s.part == 0)
                ++stats_.confirmed_head;
            else
                ++stats_.confirmed_body;
            if (s.scan != 0) {
                ++stats_.confirmed_off_path;
                stats_.worst_offset =
                    std::max(stats_.worst_offset, std::abs(offset.pitch) + std::abs(offset.yaw));
            }
            shoot(aim_difference(now_aim, sol.aim));
            return;
        }
        s.frames_on_aim = 0;
        if (++s.scan >= kScanCount) {
            s.scan = 0;
            if (++s.part >= kPartCount) {
                rest_target();
                return;
            }
        }
    }
    // While the bow still rises the arrow on it points low and aside: turning by it would
    // overshoot far past the zombie.
    if (!settled) return;
    if (!drag_by(err)) rest_target();  // the screen's edge: this one is out of reach from here
}

double Autoplayer::run(float dt, const std::function<void()>& each_frame) {
    const auto start = Clock::now();
    while (!finished_ && !world_.quit_requested()) {
        before_frame();
        world_.step_frame(dt);
        if (each_frame) each_frame();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string report_csv(const std::vector<LevelResult>& results, double wall_seconds) {
    std::string out =
        "mission,level,zombies,arrows_given,arrows_used,head_kills,body_kills,limb_kills,score,stars,"
        "simulated_s,wall_ms\n";
    int won = 0, three = 0;
    double simulated = 0.0;
    char line[256];
    for (const LevelResult& r : results) {
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%.2f,%.0f\n", r.id.mission,
                      r.id.level, r.zombies, r.arrows_given, r.arrows_used, r.head, r.body, r.limb, r.score,
                      r.stars, r.simulated_seconds, r.wall_ms);
        out += line;
        if (r.won) ++won;
        if (r.won && r.stars == 3) ++three;
        simulated += r.simulated_seconds;
    }
    const double ratio = wall_seconds > 0.0 ? simulated / wall_seconds : 0.0;
    std::snprintf(line, sizeof line,
                  "summary: won %d of %d, three stars %d, simulated %.1f s, wall %.1f s, %.1f x real time\n",
                  won, static_cast<int>(results.size()), three, simulated, wall_seconds, ratio);
    out += line;
    return out;
}

}  // namespace autoplay
