// Pulses the tint of its object's image between a dark and a light grey, holding each end for
// `timeWait` seconds and moving 0.01 a step every `timeInterval` seconds.
#pragma once

#include "engine/ui/ui.h"

class ImageColorAnimation final : public engine::Behaviour {
public:
    float timePass = 0.0f;
    float timeInterval = 0.1f;  ///< seconds between steps
    int direction = 1;          ///< 1 brightening, 0 darkening
    glm::vec4 highColor{0.7f, 0.7f, 0.7f, 0.6f};
    glm::vec4 lowColor{0.2f, 0.2f, 0.2f, 1.0f};
    glm::vec4 theColor{1.0f};
    glm::vec4 currentColor{1.0f};
    float timeWait = 4.0f;  ///< seconds held at each end
    float Waited = 0.0f;
    bool bWaiting = true;

private:
    void on_start() override;
    void on_update() override;
    void Apply();
};
