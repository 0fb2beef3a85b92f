// One press and release of the aim control as one shot: the aiming pose, a track ball every
// 0.1 s along the aim, the predicted path with its label, and on release a real arrow that
// leaves exactly as the drawn path shows, the arrow count, the flight bar and, 3 s later, the
// level's completion check. Sits on the archer "sd_Archer".
#pragma once

#include <string>

#include "engine/animation/animation.h"
#include "engine/content/content.h"

namespace engine {
class Text;
}

class ArcherActions final : public engine::Behaviour {
public:
    engine::Ref<engine::AnimatorComponent> m_Animator;
    glm::vec3 position_Orig{0.0f};  ///< world position of the latest track ball at its launch
    glm::quat rotation_Orig{1.0f, 0.0f, 0.0f, 0.0f};
    engine::TemplateRef theArrow;        ///< "Arrow"
    engine::Ref<engine::Object> theBow;  ///< the anchor "ArrowHere"
    engine::TemplateRef theTrackBall;
    float TrijectInterval = 0.1f;  ///< seconds between track balls
    float TimePassed = 0.0f;
    engine::Ref<engine::Object> PredictHit;
    float ShootDistance = 0.0f;  ///< display metres of the current aim; read by the arrow
    std::string sDistance;
    engine::Ref<engine::Object> ProgressBar;  ///< the flight bar "ProgressBarUI15"
    float ProgressScale = 0.0f;
    engine::Ref<engine::Object> tmpObj;   ///< the aiming arrow
    engine::Ref<engine::Object> tmpObj1;  ///< the latest track ball
    glm::vec3 ArrCamMoving{0.0f};
    bool bArrowFlying = false;
    float ArrowFlyingDuration = 3.0f;
    float ArrowFlyingPassed = 0.0f;
    float myArcherPower = 0.0f;
    float myTrajectoryFactor = 0.0f;
    engine::Ref<engine::Object> ObjArrorLookAt;
    engine::Ref<engine::Object> CurrentArrow;
    engine::Ref<engine::Object> transForArrowRef;
    glm::vec3 trajStart{0.0f};
    glm::vec3 trajVelocity{0.0f};
    glm::vec3 trajGravity{0.0f, -1.0f, 0.0f};
    glm::vec3 offset{0.0f};
    bool isLevelComplete = false;

    /// Begins an aim (the press of "BigAimButton").
    void ArcherAimedPlay();
    /// Fires (the release of "BigAimButton").
    void ArcherAimedStop();
    /// A level starts: any aim is dropped (its arrow and marker go) and the archer stands in
    /// his idle pose at once. An arrow already flying flies on.
    void StandIdle();

    /// Radius of the sphere swept along the flying arrow's tip each physics step, m.
    static constexpr float kArrowSweepRadius = 0.03f;
    static constexpr float kArrowMass = 0.2f;
    /// Scale of a released arrow; its tip leads its centre by this times the template's.
    static constexpr float kFlyingScale = 4.0f;

private:
    void on_start() override;
    void on_update() override;
    void on_fixed_update() override;
    void UpdateFlightBar(float dt);
    void LaunchTrackBall();
    void Predict();
    void PlaceAimLabel(engine::Object* labelObject, engine::Text* label);
    void PullBackArrowCamera();
    void FaceFlight();
    void ReadTunables();
    bool aimed() const;
    bool shot() const;

    bool launchedThisAim_ = false;  // a track ball has left since the press
    // The launch the path drawn last shows; the release sends the arrow off with exactly it.
    struct Launch {
        bool valid = false;
        glm::vec3 position{0.0f};  // the arrow's centre
        glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
        glm::vec3 pathEnd{0.0f};
    };
    Launch launch_;
};
