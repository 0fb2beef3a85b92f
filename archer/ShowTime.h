// The hit report "Report": shown for `Duration` seconds, growing by one unit a second until it
// passes 1.5 times its base scale, then hidden by scale 0.
#pragma once

#include "engine/core/core.h"

class ShowTime final : public engine::Behaviour {
public:
    float Duration = 0.0f;
    bool bCountdown = false;
    float TimePass = 0.0f;
    engine::Ref<engine::Object> theArcher;
    float tmpScale = 0.0f;
    float deltaTime = 0.0f;
    float ReportScale = 1.0f;

private:
    void on_start() override;
    void on_update() override;
};
