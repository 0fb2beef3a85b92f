// Lays the in-level controls out for the screen once: the joystick in the lower-left corner,
// the predicted-hit marker and hit report scales (both hidden), the aim control over the whole
// screen, and the music volume; with the player's left-handed layout the joystick and the side
// buttons mirrored. Sits on the common parent of "PredictHit" and "Report".
#pragma once

#include "engine/core/core.h"

class SetupButtonSize final : public engine::Behaviour {
public:
    float tmpSizeX = 0.0f;  ///< joystick size, pixels
    float tmpSizeY = 0.0f;
    float ScrSizeX = 0.0f;  ///< screen size, pixels
    float ScrSizeY = 0.0f;
    float tmpX = 0.0f;
    float tmpY = 0.0f;
    engine::Ref<engine::Object> tmpObj;
    static inline float tmpScale = 1.0f;  ///< joystick scale
    float PredictScale = 1.0f;            ///< scale of the predicted-hit marker while shown
    float ReportScale = 1.0f;             ///< base scale of the hit report
    /// The in-level buttons at the screen's side, under a thumb, that a left-handed layout mirrors.
    static constexpr const char* kThumbButtons[] = {"PauseButton", "RefreshButton"};

private:
    void on_start() override;
    void MoveTo(engine::Object& object, float x, float y);
    void MirrorForLeftHand();
};
