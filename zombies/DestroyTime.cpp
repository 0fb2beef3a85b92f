/*
 * Schedules the removal once at start, with m_lifeTime as the delay.
 */
#include "zombies/DestroyTime.h"

void DestroyTime::on_start() {
    world().destroy(object(), m_lifeTime);
}
