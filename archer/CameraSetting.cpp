/*
 * Toggles one referenced object per press; an unset reference only logs a warning.
 */
#include "archer/CameraSetting.h"

void CameraSetting::SettingButtonPressed() {
    if (!Camera_Control) return engine::log_warning("CameraSetting.SettingButtonPressed: no Camera_Control");
    Camera_Control->set_active(!Camera_Control->active_self());
}
