#include "selection/Mission.h"

void Mission::on_create() {
    if (!levelsManagerComponent) levelsManagerComponent = object().get_component<LevelsManager>();
}
