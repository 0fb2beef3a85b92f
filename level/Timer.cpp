/*
 * Keeps one counting routine in step with isRunning: starting sets the flag and launches Wait,
 * stopping clears the flag and ends Wait. The guards on the flag prevent a second routine, which
 * would count every second twice.
 */
#include "level/Timer.h"

void Timer::on_create() {
    if (!instance) instance = this;
    if (!uiText) uiText = object().get_component<engine::Text>();
    engine::Object* pass = world().find("myTimePass");
    myTimeText = pass ? pass->get_component<engine::Text>() : nullptr;
    BeginCount();
}

void Timer::on_start() {
    BeginCount();
}

void Timer::BeginCount() {
    if (isRunning) return;
    timeInSeconds = 0;
    isRunning = true;
    start_routine("Wait", Wait());
}

// After a stop at 7, the routine's first step shows 8, because Wait adds before it waits.
void Timer::Continue() {
    if (isRunning) return;
    isRunning = true;
    start_routine("Wait", Wait());
}

void Timer::Stop() {
    if (!isRunning) return;
    isRunning = false;
    stop_routine("Wait");
}

void Timer::ApplyTime() {
    if (!uiText) return;
    const std::string shown = "Time : " + std::to_string(timeInSeconds);
    uiText->text = shown;
    if (myTimeText) myTimeText->text = shown;
}

engine::Routine Timer::Wait() {
    // The count rises before the first wait, so a fresh start shows "Time : 1" at once.
    while (isRunning) {
        ++timeInSeconds;
        ApplyTime();
        co_await engine::wait_seconds(1.0f);
    }
}
