/*
 * Closes a share of the remaining gap each frame, so the steps shrink with it.
 */
#include "ui/CoinsAmount.h"

#include <cmath>
#include <cstdlib>

void CoinsAmount::on_update() {
    if (amount == _currentAmount) return;
    const float dt = world().time().delta_time;
    // A gap of 100 at speed 2 and 0.1 s gives 20, then 16; rounding up keeps a small rise from
    // stalling at 0.
    const int step = static_cast<int>(std::ceil((amount - _currentAmount) * dt * speed));
    if (std::abs(step) * 1.5f >= std::abs(amount - _currentAmount))
        _currentAmount = amount;
    else
        _currentAmount += step;
    if (engine::Text* text = label.get()) text->text = std::to_string(_currentAmount);
}
