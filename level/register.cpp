#include "level/Timer.h"

#include "engine/content/content.h"

void register_level_types() {
    engine::TypeBuilder<Timer>("Timer")
        .field("uiText", &Timer::uiText)
        .field("myTimeText", &Timer::myTimeText)
        .field("timeInSeconds", &Timer::timeInSeconds)
        .field("isRunning", &Timer::isRunning)
        .message("BeginCount", &Timer::BeginCount)
        .message("Continue", &Timer::Continue)
        .message("Stop", &Timer::Stop)
        .message("ApplyTime", &Timer::ApplyTime);
}
