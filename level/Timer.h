// The level clock of the in-level scene: counts whole seconds of play while running and shows
// them as "Time : " + seconds on its own label and on "myTimePass".
#pragma once

#include "engine/ui/ui.h"

class Timer final : public engine::Behaviour {
public:
    static inline engine::Ref<Timer> instance;

    engine::Ref<engine::Text> uiText;
    engine::Ref<engine::Text> myTimeText;
    std::int32_t timeInSeconds = 0;
    bool isRunning = false;

    /// Starts from zero unless already running (a running clock is not reset).
    void BeginCount();
    /// Goes on from the current count unless already running.
    void Continue();
    /// Stops the counting routine "Wait" if running.
    void Stop();
    /// Writes the count to both labels; does nothing without the own label.
    void ApplyTime();

private:
    void on_create() override;
    void on_start() override;
    engine::Routine Wait();
};
