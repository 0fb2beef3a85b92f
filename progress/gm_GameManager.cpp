/*
 * Keeps the first instance across scene loads, destroying later ones.
 */
#include "progress/gm_GameManager.h"

void gm_GameManager::on_create() {
    if (!Instance) {
        object().set_survive_loads(true);
        Instance = this;
    } else {
        world().destroy(object());
    }
}
