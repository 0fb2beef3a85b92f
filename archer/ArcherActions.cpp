// Notes
// - Track balls leave at the anchor's own pose, like the aiming arrow and the released arrow,
//   so all three fly along the anchor's -y axis, the arrow's tail-to-tip. Turning the balls by
//   -90 degrees about x first would send them off at right angles to the drawn path.
// - The drawn path is the released arrow's own flight: its centre on the anchor, its launch
//   speed (force / mass over one physics step), the scene's gravity, stepped as the physics
//   steps it, and traced at its tip, which leads the centre along the flight. The release
//   sends the arrow off with the pose and speed of the path drawn last, so what the player saw
//   is what flies, also while the bow still rises or the finger still slides. The last track
//   ball's pose (up to 0.1 s old) and a separate prediction speed under gravity 1 would not.
// - The tunables are read at every press: the first level of a run starts its archer before
//   the level controller has set them.
// - The flying arrow is turned along its velocity before each physics step, as the drawn path
//   assumes; facing the last track ball left it up to 17 degrees off near the end.
// - The arrow camera in the arrow template is switched off (the aiming arrow must not take the
//   view); the release switches it on, and since it has the higher camera depth it shows the
//   flight until it is destroyed (2 s after a hit, 0.5 s after a miss, or with the arrow).
#include "archer/ArcherActions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "archer/ArcherInput.h"
#include "archer/ArrowRotate.h"
#include "archer/Arrow_Hit.h"
#include "archer/HitTables.h"
#include "archer/KillCam.h"
#include "archer/LoadSoundEffect.h"
#include "archer/MouseLook.h"
#include "archer/SetupButtonSize.h"
#include "archer/ShotRecorder.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/audio/audio.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
#include "game_data/PlayerSettings.h"
#include "level/GameManager.h"
#include "level/LevelEvents.h"

namespace {

glm::vec3 MarkerOffset(const engine::Object& o) {
    const engine::Object* tip = o.child(0);
    const engine::Object* tail = o.child(1);
    if (!tip || !tail) return {0.0f, 0.0f, 0.0f};
    return tail->position() - tip->position();
}

glm::vec3 SafeNormalize(glm::vec3 v) {
    const float l = glm::length(v);
    return l > 1e-6f ? v / l : glm::vec3(0.0f);
}

// The shortest turn taking unit vector `from` onto unit vector `to`.
glm::quat TurnOnto(glm::vec3 from, glm::vec3 to) {
    const float c = glm::dot(from, to);
    const glm::vec3 axis = glm::cross(from, to);
    if (c < -0.9999f) {
        glm::vec3 side = glm::cross(from, glm::vec3(1.0f, 0.0f, 0.0f));
        if (glm::length(side) < 1e-3f) side = glm::cross(from, glm::vec3(0.0f, 0.0f, 1.0f));
        return glm::angleAxis(glm::pi<float>(), glm::normalize(side));
    }
    return glm::normalize(glm::quat(1.0f + c, axis.x, axis.y, axis.z));
}

void SetNavAgent(engine::Object& o, bool enabled) {
    if (auto* agent = o.get_component<engine::NavAgent>()) agent->set_enabled(enabled);
}

// Position frozen, and rotation too: the look turns the archer directly, and a body free to
// turn would tip over while it stands with its position held.
void FreezeBody(engine::Object& o) {
    if (auto* body = o.get_component<engine::Body>()) body->set_constraints(engine::Freeze::all);
}

std::string FormatG(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

bool ArcherActions::aimed() const {
    return m_Animator && m_Animator->get_bool("isAimed");
}
bool ArcherActions::shot() const {
    return m_Animator && m_Animator->get_bool("isShoot");
}

void ArcherActions::on_start() {
    m_Animator = object().get_component<engine::AnimatorComponent>();
    if (!m_Animator)
        engine::log_warning("ArcherActions: \"" + object().name() + "\" has no animation controller");
    theBow = world().find("ArrowHere");
    if (!theBow) engine::log_error("ArcherActions: no scene object \"ArrowHere\"");
    TrijectInterval = 0.1f;
    TimePassed = 0.0f;
    ProgressBar = world().find("ProgressBarUI15");
    if (!ProgressBar) engine::log_warning("ArcherActions: no flight bar \"ProgressBarUI15\"");
    FreezeBody(object());
    const int width = static_cast<int>(ArcherInput::screen_size(world()).x);
    ProgressScale = static_cast<float>(width / 800) * 0.5f;
    ReadTunables();
}

void ArcherActions::ReadTunables() {
    myArcherPower = GlobalData::myArcherPower;
    myTrajectoryFactor = GlobalData::myTrajectoryFactor;
}

void ArcherActions::ArcherAimedPlay() {
    if (bArrowFlying) return;
    GameManager* gm = GameManager::instance.get();
    if (!gm) {
        engine::log_error("ArcherAimedPlay: no level controller (GameManager.instance)");
        return;
    }
    if (gm->ArrowLeft <= 0) {
        if (!LevelEvents::outOfArrows || !LevelEvents::outOfArrows())
            engine::log_error("ArcherAimedPlay: out of arrows, and no UIEvents to open the panel");
        return;
    }
    if (!m_Animator) {
        engine::log_error("ArcherAimedPlay: the archer has no animation controller");
        return;
    }
    if (!theBow || !theArrow) {
        engine::log_error("ArcherAimedPlay: no arrow anchor \"ArrowHere\" or no arrow template");
        return;
    }
    m_Animator->set_bool("isAimed", true);
    gm->isAiming = true;
    m_Animator->set_bool("isShoot", false);
    ReadTunables();
    launch_ = Launch{};

    FreezeBody(object());
    SetNavAgent(object(), false);

    MouseLook::bGetOriginalR = true;
    MouseLook::bVeryBegin = true;

    engine::Object& bow = *theBow;
    tmpObj = world().instantiate(theArrow.name, bow.position(), bow.rotation(), &bow);
    launchedThisAim_ = false;

    PredictHit = world().find("PredictHit");
    float scale = 1.0f;
    engine::Object* markerParent = PredictHit ? PredictHit->parent() : nullptr;
    if (auto* setup = markerParent ? markerParent->get_component<SetupButtonSize>() : nullptr)
        scale = setup->PredictScale;
    if (PredictHit) PredictHit->set_local_scale(glm::vec3(scale));
}

void ArcherActions::StandIdle() {
    if (engine::Object* aiming = tmpObj.get()) world().destroy(*aiming);
    tmpObj.reset();
    launch_ = Launch{};
    TimePassed = 0.0f;
    if (PredictHit) PredictHit->set_local_scale(glm::vec3(0.0f));
    if (GameManager* gm = GameManager::instance.get()) gm->isAiming = false;
    // Called also before this behaviour's first frame, when the level builds at scene start.
    auto* animator = m_Animator ? m_Animator.get() : object().get_component<engine::AnimatorComponent>();
    if (!animator) return;
    animator->set_bool("isAimed", false);
    animator->set_bool("isShoot", false);
    animator->set_float("Forward", 0.0f);
    animator->set_float("Turn", 0.0f);
    animator->play("Grounded");
}

void ArcherActions::on_update() {
    const float dt = world().time().delta_time;
    if (bArrowFlying) UpdateFlightBar(dt);

    const bool isAimed = aimed();
    const bool isShoot = shot();
    if (isAimed && !isShoot) {
        TimePassed += dt;
        if (TimePassed >= TrijectInterval) LaunchTrackBall();
        Predict();
    } else {
        PullBackArrowCamera();
    }
}

void ArcherActions::on_fixed_update() {
    if (!aimed() || shot()) FaceFlight();
}

void ArcherActions::UpdateFlightBar(float dt) {
    ArrowFlyingPassed += dt;
    const float fraction = ArrowFlyingPassed / 3.0f;
    engine::Object* holder = ProgressBar ? ProgressBar->child(1) : nullptr;
    if (auto* bar = holder ? holder->get_component<engine::ProgressBar>() : nullptr) {
        bar->value = fraction;
        bar->set_percent(fraction);
        bar->set_knob_position();
    }
    if (ArrowFlyingPassed >= ArrowFlyingDuration) {
        ArrowFlyingPassed = 0.0f;
        bArrowFlying = false;
        if (ProgressBar) ProgressBar->set_local_scale(glm::vec3(0.0f));
        if (GameManager* gm = GameManager::instance.get()) {
            isLevelComplete = gm->CheckLevelComplete();
            // The last arrow has landed and zombies still stand: offer arrows now, not at the
            // next press.
            if (!isLevelComplete && gm->ArrowLeft <= 0 &&
                (!LevelEvents::outOfArrows || !LevelEvents::outOfArrows()))
                engine::log_error("ArcherActions: out of arrows, and no UIEvents to open the panel");
        } else {
            engine::log_error("ArcherActions: no level controller for the completion check");
        }
    }
}

void ArcherActions::LaunchTrackBall() {
    if (!theBow || !theTrackBall) return;
    engine::Object& bow = *theBow;
    engine::Object* ball = world().instantiate(theTrackBall.name, bow.position(), bow.rotation(), &bow);
    if (!ball) return;
    tmpObj1 = ball;
    ball->set_parent(nullptr, true);
    offset = MarkerOffset(*ball);
    if (auto* body = ball->get_component<engine::Body>()) {
        // Launched from the bow inside the archer's capsule on a low aim: it must neither bounce
        // off him nor push him out of its way.
        body->ignore_collisions_with(object());
        body->add_force(-SafeNormalize(offset) * myArcherPower);
    } else {
        engine::log_warning("ArcherActions: the track ball has no physics body");
    }
    world().destroy(*ball, 3.5f);
    ObjArrorLookAt = ball;
    transForArrowRef = tmpObj;
    position_Orig = ball->position();
    rotation_Orig = ball->rotation();
    TimePassed = 0.0f;
    launchedThisAim_ = true;
}

void ArcherActions::Predict() {
    engine::Object* arrow = tmpObj.get();
    if (!arrow || !arrow->child(0)) return;
    auto* predictor = arrow->get_component<TrajectoryPredictor>();
    if (!predictor) return;
    offset = MarkerOffset(*arrow);
    trajVelocity = SafeNormalize(offset);
    trajStart = arrow->position();
    trajGravity = engine::PhysicsSystem::default_gravity;
    if (auto* physics = engine::PhysicsSystem::of(world())) trajGravity = physics->physics().gravity();

    // The released arrow's flight: see the notes above.
    const float step = engine::PhysicsWorld::fixed_step;
    const float speed = myArcherPower / kArrowMass * step;
    predictor->timeStep = step;
    predictor->radius = kArrowSweepRadius;
    predictor->shooter = &object();
    predictor->lead = glm::length(arrow->child(0)->local_position()) * kFlyingScale;
    predictor->iterationLimit =
        std::max(predictor->iterationLimit, static_cast<int>(std::ceil(ArrowFlyingDuration / step)));
    predictor->Predict3D(trajStart, -trajVelocity * speed, trajGravity, 0.0f);
    launch_.valid = true;
    launch_.position = trajStart;
    launch_.rotation = arrow->rotation();
    launch_.pathEnd = predictor->points.back();

    const std::string name = predictor->HitObjectName();
    ShootDistance = DisplayMetres(predictor->lineDistance);
    sDistance = FormatF1(ShootDistance);

    if (!PredictHit) return;
    bool known = false;
    const char* prefix = PredictPrefix(name, &known);
    engine::Object* labelObject = PredictHit->child(1);
    auto* label = labelObject ? labelObject->get_component<engine::Text>() : nullptr;
    auto* image = PredictHit->get_component<engine::Image>();
    if (label) {
        label->colour = known ? glm::vec4(1.0f, 0.0f, 0.0f, 1.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        label->text = std::string(prefix) + sDistance + "m";
        // Hidden by the player's choice, the label still says what it would (logs, the bot).
        const bool shown = PlayerSettings::current().pathLabel;
        if (label->enabled() != shown) label->set_enabled(shown);
    }
    if (image) image->colour = known ? glm::vec4(1.0f, 0.0f, 0.0f, 0.5f) : glm::vec4(1.0f, 1.0f, 0.0f, 0.5f);

    // The marker sits where the path meets something, as the view shows it.
    if (predictor->hasHit) {
        engine::Camera* camera = nullptr;
        if (auto* render = world().get_system<engine::RenderSystem>())
            camera = render->active_camera(world());
        if (!camera) camera = engine::main_camera(world());
        if (camera) {
            const glm::vec3 screen = camera->world_to_screen_point(predictor->hitInfo.point);
            if (screen.z > 0.0f) {
                const glm::vec3 at = PredictHit->position();
                PredictHit->set_position({screen.x, screen.y, at.z});
            }
        }
    }
    PlaceAimLabel(labelObject, label);
}

// The label stands beside the marker, never above it, so the zombie it names (his head above
// the marker when aimed at his body) stays in view; near the right edge it moves to the left.
void ArcherActions::PlaceAimLabel(engine::Object* labelObject, engine::Text* label) {
    auto* rect = labelObject ? labelObject->get_component<engine::UiRect>() : nullptr;
    auto* ui = world().get_system<engine::UiSystem>();
    if (!rect || !label || !ui) return;
    glm::vec2 offset = rect->anchored_position();
    offset.x = std::abs(offset.x);
    const float reach = (offset.x + rect->size().x * 0.5f) * rect->screen_scale().x;
    const bool left = PredictHit->position().x + reach > ui->screen_size().x;
    rect->set_anchored_position({left ? -offset.x : offset.x, offset.y});
    label->alignment = left ? engine::Alignment::middle_right : engine::Alignment::middle_left;
}

void ArcherActions::PullBackArrowCamera() {
    engine::Object* arrow = CurrentArrow.get();
    if (!arrow) return;
    auto* hit = arrow->get_component<Arrow_Hit>();
    if (hit && (hit->isOnTarget || hit->stuck())) return;
    // A step a frame at normal speed; in the kill cam's slow motion the same step per game
    // second, so the camera keeps its distance from the arrow.
    if (engine::Object* camera = arrow->find_child("ArrowCamera"))
        camera->translate({0.0f, 0.0f, -0.1f * GlobalData::myPowerFactor * world().time().time_scale});
}

void ArcherActions::FaceFlight() {
    engine::Object* arrow = CurrentArrow.get();
    if (!arrow || !arrow->child(0) || !arrow->child(1)) return;
    auto* hit = arrow->get_component<Arrow_Hit>();
    if (hit && hit->isOnTarget) return;
    auto* body = arrow->get_component<engine::Body>();
    if (!body) return;  // stuck
    const glm::vec3 v = body->velocity();
    // Before the launch step has run the arrow keeps its launch pose, the path's first heading.
    if (glm::length(v) < 1e-3f) return;
    const glm::vec3 tip = SafeNormalize(arrow->child(0)->position() - arrow->child(1)->position());
    if (tip == glm::vec3(0.0f)) return;
    arrow->set_rotation(TurnOnto(tip, glm::normalize(v)) * arrow->rotation());
}

void ArcherActions::ArcherAimedStop() {
    if (!aimed()) return;

    if (engine::Object* sound = world().find("SoundEffect")) {
        auto* source = sound->get_component<engine::AudioSource>();
        auto* clips = sound->get_component<LoadSoundEffect>();
        if (source && clips) {
            source->clip = clips->audioArrowShot;
            source->play();
        }
    }
    if (PredictHit) PredictHit->set_local_scale(glm::vec3(0.0f));
    if (!launchedThisAim_) LaunchTrackBall();
    // A release before the first frame of the aim has drawn nothing yet: draw it now.
    if (!launch_.valid) Predict();
    // The path as the player saw it leave, for the shot's replay.
    std::vector<glm::vec3> drawnPath;
    std::string drawnName;
    if (engine::Object* aiming = tmpObj.get())
        if (auto* predictor = aiming->get_component<TrajectoryPredictor>()) {
            drawnPath = predictor->points;
            drawnName = predictor->HitObjectName();
        }
    position_Orig = launch_.position;
    rotation_Orig = launch_.rotation;

    engine::Object* arrow = world().instantiate(theArrow.name, tmpObj.get());
    if (arrow) {
        CurrentArrow = arrow;
        arrow->set_parent(nullptr, true);
        auto& body = arrow->add_component<engine::Body>();
        body.ignore_collisions_with(object());  // the shot never touches the shooter
        body.set_mass(kArrowMass);
        if (engine::Object* tip = arrow->child(0)) body.set_sweep(kArrowSweepRadius, tip->local_position());
        arrow->set_position(position_Orig);
        arrow->set_rotation(rotation_Orig);
        offset = MarkerOffset(*arrow);
        body.add_force(-SafeNormalize(offset) * myArcherPower);
        if (auto* hit = arrow->get_component<Arrow_Hit>()) hit->SetPathEnd(launch_.pathEnd);
        arrow->add_component<ShotRecorder>().Begin(std::move(drawnPath), std::move(drawnName), ShootDistance);
        arrow->add_component<KillCam>();
    } else {
        engine::log_error("ArcherAimedStop: cannot create the arrow \"" + theArrow.name + "\"");
    }
    bArrowFlying = true;

    GameManager* gm = GameManager::instance.get();
    if (gm) {
        gm->ArrowLeft -= 1;
        gm->ShowArrowLeft();
    }
    engine::log_info("Offset = " + FormatG(offset.x) + "   " + FormatG(offset.y) + "   " + FormatG(offset.z));

    if (arrow) {
        if (engine::Object* spinner = arrow->child(3))
            if (auto* spin = spinner->get_component<ArrowRotate>()) spin->isRotate = true;
        arrow->set_local_scale(glm::vec3(kFlyingScale));
        world().destroy(*arrow, 3.0f);
        if (engine::Object* camera = arrow->find_child("ArrowCamera"))
            if (auto* view = camera->get_component<engine::Camera>()) view->set_enabled(true);
    }
    SetNavAgent(object(), true);
    if (engine::Object* aiming = tmpObj.get()) {
        aiming->set_parent(nullptr, true);
        world().destroy(*aiming);
    }
    tmpObj.reset();

    m_Animator->set_bool("isAimed", false);
    if (gm) gm->isAiming = false;
    m_Animator->set_bool("isShoot", true);
    if (ProgressBar) ProgressBar->set_local_scale(glm::vec3(ProgressScale));
}
