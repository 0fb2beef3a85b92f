/*
 * Ages the piece by frame time, scales it down linearly, then destroys it.
 */
#include "archer/ExplosionPiece.h"

#include <algorithm>

void ExplosionPiece::on_update() {
    engine::Object& o = object();
    // A negative x means the starting scale has not been captured yet.
    if (start_scale_.x < 0.0f) start_scale_ = o.local_scale();
    age_ += world().time().delta_time;
    if (age_ >= lifetime + shrinkTime) {
        world().destroy(o);
        return;
    }
    if (age_ > lifetime) {
        // With the defaults, age 2.75 gives k = 0.5; a zero shrinkTime never gets here.
        const float k = 1.0f - (age_ - lifetime) / shrinkTime;
        o.set_local_scale(start_scale_ * std::max(k, 0.01f));
    }
}
