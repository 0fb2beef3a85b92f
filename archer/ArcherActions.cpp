// Notes
// - Track balls leave at the anchor's own pose, like the aiming arrow and the released arrow
//   (which starts at the last ball's pose), so all three fly along the anchor's -y axis, the
//   arrow's tail-to-tip. Turning the balls by -90 degrees about x first would send the
//   released arrow off at right angles to the drawn path.
// - A release before the first track ball of the aim launches one at once, so the arrow never
//   starts from an earlier aim's pose nor faces an earlier aim's ball.
// - The flying arrow faces the last ball only once that ball is apart from it: both may leave
//   from the same point at the same step, and facing a point at one's own tip is no direction.
// - The arrow camera in the arrow template is switched off (the aiming arrow must not take the
//   view); the release switches it on, and since it has the higher camera depth it shows the
//   flight until it is destroyed (2 s after a hit, 0.5 s after a miss, or with the arrow).
#include "archer/ArcherActions.h"

#include <cstdio>

#include "archer/ArcherInput.h"
#include "archer/ArrowRotate.h"
#include "archer/Arrow_Hit.h"
#include "archer/HitTables.h"
#include "archer/LoadSoundEffect.h"
#include "archer/MouseLook.h"
#include "archer/SetupButtonSize.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/audio/audio.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"
#include "game_data/GlobalData.h"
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
        TurnFlyingArrow();
    }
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
    trajStart = arrow->child(0)->position();
    offset = MarkerOffset(*arrow);
    trajVelocity = SafeNormalize(offset);
    trajGravity = {0.0f, -1.0f, 0.0f};
    auto* predictor = arrow->get_component<TrajectoryPredictor>();
    if (!predictor) return;
    predictor->Predict3D(trajStart, -trajVelocity * myTrajectoryFactor, trajGravity, 0.0f);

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
}

void ArcherActions::TurnFlyingArrow() {
    engine::Object* ball = ObjArrorLookAt.get();
    engine::Object* arrow = CurrentArrow.get();
    if (!ball || !arrow) return;
    auto* hit = arrow->get_component<Arrow_Hit>();
    const bool isOnTarget = hit && hit->isOnTarget;
    // A ball that has not yet moved away (it left in the frame before the release, with no
    // physics step between) gives no direction; the arrow keeps its heading until it has.
    if (!isOnTarget && glm::distance(ball->position(), arrow->position()) > 0.05f) {
        arrow->look_at(ball->position());
        arrow->rotate({-90.0f, 0.0f, 0.0f});
    }
    if (engine::Object* camera = world().find("ArrowCamera"))
        if (!isOnTarget) camera->translate({0.0f, 0.0f, -0.1f * GlobalData::myPowerFactor});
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
    myArcherPower = GlobalData::myArcherPower;
    myTrajectoryFactor = GlobalData::myTrajectoryFactor;
    if (!launchedThisAim_) LaunchTrackBall();

    engine::Object* arrow = world().instantiate(theArrow.name, tmpObj.get());
    if (arrow) {
        CurrentArrow = arrow;
        arrow->set_parent(nullptr, true);
        auto& body = arrow->add_component<engine::Body>();
        body.set_mass(kArrowMass);
        if (engine::Object* tip = arrow->child(0)) body.set_sweep(kArrowSweepRadius, tip->local_position());
        arrow->set_position(position_Orig);
        arrow->set_rotation(rotation_Orig);
        offset = MarkerOffset(*arrow);
        body.add_force(-SafeNormalize(offset) * myArcherPower);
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
        arrow->set_local_scale(glm::vec3(4.0f));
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
