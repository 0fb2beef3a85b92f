/*
 * Queues a delayed call by name, which then switches scenes.
 */
#include "ui/Logo.h"

void Logo::on_start() {
    invoke("LoadMainScene", sleepTime);
}

void Logo::LoadMainScene() {
    world().load_scene("Main");
}
