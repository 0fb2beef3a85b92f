/*
 * Each handler adds a relative yaw, so presses accumulate: four Newcam calls, or two of
 * RotateCam180, complete a turn.
 */
#include "archer/SwitchCam.h"

void SwitchCam::Newcam() {
    if (!TargetCamera) return engine::log_warning("SwitchCam.Newcam: no TargetCamera");
    TargetCamera->rotate({0.0f, 90.0f, 0.0f});
}

void SwitchCam::RotateCam180() {
    if (!TargetCamera) return engine::log_warning("SwitchCam.RotateCam180: no TargetCamera");
    TargetCamera->rotate({0.0f, 180.0f, 0.0f});
}
