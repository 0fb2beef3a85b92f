/*
 * Binds the clock and the level controller to the text names by which their fields and messages
 * are reached, and empties the static references that both classes hold.
 */
#include "level/register.h"

#include "engine/content/content.h"
#include "level/GameManager.h"
#include "level/Timer.h"

void register_level_types() {
    using engine::TypeBuilder;
    TypeBuilder<Timer>("Timer")
        .field("uiText", &Timer::uiText)
        .field("myTimeText", &Timer::myTimeText)
        .field("timeInSeconds", &Timer::timeInSeconds)
        .field("isRunning", &Timer::isRunning)
        .message("BeginCount", &Timer::BeginCount)
        .message("Continue", &Timer::Continue)
        .message("Stop", &Timer::Stop)
        .message("ApplyTime", &Timer::ApplyTime);
    // Only the members listed here are reachable by name; the counters and the current level
    // records are left out. The strings are separate from the C++ identifiers, so renaming a
    // member must leave its string alone.
    TypeBuilder<GameManager>("GameManager")
        .field("levelContentParent", &GameManager::levelContentParent)
        .field("levelTitleText", &GameManager::levelTitleText)
        .field("missionText", &GameManager::missionText)
        .field("levelLockedSFX", &GameManager::levelLockedSFX)
        .field("nextButtonImage", &GameManager::nextButtonImage)
        .field("backButtonImage", &GameManager::backButtonImage)
        .field("levelStars", &GameManager::levelStars)
        .field("starOff", &GameManager::starOff)
        .field("starOn", &GameManager::starOn)
        .field("Zombie01", &GameManager::Zombie01)
        .field("Zombie02", &GameManager::Zombie02)
        .field("Zombie03", &GameManager::Zombie03)
        .field("Zombie04", &GameManager::Zombie04)
        .message("NextLevel", &GameManager::NextLevel)
        .message("PreviousLevel", &GameManager::PreviousLevel)
        .message("ClearAllZombie", &GameManager::ClearAllZombie)
        .message("ResetGame", &GameManager::ResetGame);
}

// These references are static and outlive any one world. Timer::on_create claims its instance only
// while that is empty, so clearing it lets the next clock take the place.
void reset_level_state() {
    GameManager::instance.reset();
    for (auto& zombie : GameManager::ZombieToShoot) zombie.reset();
    Timer::instance.reset();
}
