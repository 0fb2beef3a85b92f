/*
 * Whichever canvas finds `instance` empty claims it and stays; a later copy fills in a missing
 * camera, then destroys itself.
 */
#include "ui/GeneralCanvas.h"

void GeneralCanvas::on_create() {
    if (!instance) {
        instance = this;
        if (!canvasCamera) canvasCamera = engine::main_camera(world());
        object().set_survive_loads(true);
        return;
    }
    if (!instance->canvasCamera) instance->canvasCamera = engine::main_camera(world());
    world().destroy(object());
}
