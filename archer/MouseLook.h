// Turns the archer with the finger while the aim control is held: yaw and pitch from the
// pointer axes, at one rate for both, on top of a base rotation taken at each press, pitch
// clamped, the first movement after a press ignored; after a shot the pitch is taken back
// 0.5 s later.
#pragma once

#include "engine/animation/animation.h"
#include "engine/ui/ui.h"

class MouseLook final : public engine::Behaviour {
public:
    enum class RotationAxes : int { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

    bool MousePrevState = false;
    RotationAxes axes = RotationAxes::MouseXAndY;
    float minimumX = -360.0f;
    float maximumX = 360.0f;
    float minimumY = -20.0f;
    float maximumY = 20.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    engine::UiBox MotionStartingArea;  ///< screen pixels
    static inline bool bVeryBegin = true;
    int ScreenRotateMode = 1;
    glm::quat originalRotation{1.0f, 0.0f, 0.0f, 0.0f};
    engine::Ref<engine::AnimatorComponent> m_Animator;
    static inline bool bGetOriginalR = false;

    /// Degrees of yaw, and of pitch alike, per unit of the pointer axes. A unit is the same
    /// share of any screen's height (500 pixels of 1080), so a drag across a given fraction of
    /// the screen turns the same on every phone. 25 makes a head 50 m away about 6 pixels of
    /// drag wide on a 1080-pixel-high screen. One setting for the whole game; the options may
    /// change it.
    static inline float AimDragRate = 25.0f;

    /// -360 < angle is raised by 360, then > 360 lowered by 360, then clamped to [min, max].
    static float ClampAngle(float angle, float min, float max);
    /// Waits 0.5 s, takes the pitch back, clears "isShoot" and the accumulated angles.
    engine::Routine TurnBack();

private:
    void on_start() override;
    void on_update() override;
};
