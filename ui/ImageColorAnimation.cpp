/*
 * Steps between two tints with a hold at each end, beginning with a hold on the dark one.
 * `direction` and `bWaiting` carry the state from frame to frame, and the red channel alone
 * decides when an end is reached.
 */
#include "ui/ImageColorAnimation.h"

void ImageColorAnimation::on_start() {
    highColor = {0.7f, 0.7f, 0.7f, 0.6f};
    lowColor = {0.2f, 0.2f, 0.2f, 1.0f};
    currentColor = lowColor;
    Apply();
}

void ImageColorAnimation::Apply() {
    if (auto* image = object().get_component<engine::Image>()) image->colour = currentColor;
}

void ImageColorAnimation::on_update() {
    const float dt = world().time().delta_time;
    // Keeps counting through a hold, so with the default times the first step comes in the frame
    // the hold ends.
    timePass += dt;
    if (bWaiting) {
        Waited += dt;
        if (Waited >= timeWait) {
            bWaiting = false;
            Waited = 0.0f;
        } else {
            return;
        }
    }
    if (timePass < timeInterval) return;
    timePass = 0.0f;
    if (direction == 1) {
        theColor = {currentColor.r + 0.01f, currentColor.g + 0.01f, currentColor.b + 0.01f,
                    currentColor.a - 0.007f};
        currentColor = theColor;
        if (theColor.r >= highColor.r) {
            // About 50 steps of 0.01 take red from 0.2 to 0.7 while alpha falls from 1 to about
            // 0.65; this assignment brings it to 0.6.
            currentColor = highColor;
            direction = 0;
            bWaiting = true;
            Waited = 0.0f;
        }
    } else if (direction == 0) {
        theColor = {currentColor.r - 0.01f, currentColor.g - 0.01f, currentColor.b - 0.01f,
                    currentColor.a + 0.007f};
        currentColor = theColor;
        if (theColor.r <= lowColor.r) {
            currentColor = lowColor;
            direction = 1;
            bWaiting = true;
            Waited = 0.0f;
        }
    }
    Apply();
}
