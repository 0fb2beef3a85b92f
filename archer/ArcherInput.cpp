/*
 * Answers each call from the world's systems and the current player settings, keeping nothing
 * between calls except which worlds were already warned about.
 */
#include "archer/ArcherInput.h"

#include <set>

#include "engine/ui/ui.h"
#include "game_data/PlayerSettings.h"

engine::Input* ArcherInput::of(const engine::World& world) {
    if (engine::InputSystem* system = engine::InputSystem::of(world)) return &system->input();
    static std::set<const engine::World*> warned;
    // The insert succeeds only the first time a world's address is seen, so asking every frame
    // does not flood the log.
    if (warned.insert(&world).second)
        engine::log_warning("ArcherInput::of: this world has no input system; the archer reads no input");
    return nullptr;
}

glm::vec2 ArcherInput::screen_size(const engine::World& world) {
    if (auto* ui = world.get_system<engine::UiSystem>()) return ui->screen_size();
    return {1920.0f, 1080.0f};
}

glm::vec2 ArcherInput::aim_drag(const engine::Input& input) {
    const PlayerSettings& player = PlayerSettings::current();
    const glm::vec2 drag(input.axis("Mouse X"), input.axis("Mouse Y"));
    // With sensitivity 2 and inversion on, a drag of (3, 4) becomes (6, -8).
    return drag * player.aimSensitivity * glm::vec2(1.0f, player.invertAim ? -1.0f : 1.0f);
}

bool ArcherInput::left_handed() {
    return PlayerSettings::current().leftHanded;
}
