#include "ui/SingletonManager.h"

void SingletonManager::InitValues() {
    for (const engine::TemplateRef& value : values) {
        if (!value || world().find(value.name)) continue;
        // The exact name, so the next scene's check finds it.
        if (engine::Object* o = world().instantiate(value.name, glm::vec3(0.0f), glm::quat(1, 0, 0, 0)))
            o->set_name(value.name);
    }
}
