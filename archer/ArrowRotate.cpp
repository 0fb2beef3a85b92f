/*
 * Spins by elapsed time while switched on: a 1/60 s frame turns 300 degrees.
 */
#include "archer/ArrowRotate.h"

void ArrowRotate::on_update() {
    if (!isRotate) return;
    object().rotate({0.0f, world().time().delta_time * 360.0f * 50.0f, 0.0f});
}
