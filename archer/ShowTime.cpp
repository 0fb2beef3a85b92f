/*
 * Runs a timed pop-up that stays idle until bCountdown is true, then clears that flag itself once
 * TimePass reaches Duration.
 */
#include "archer/ShowTime.h"

#include "archer/SetupButtonSize.h"

void ShowTime::on_start() {
    TimePass = 0.0f;
    theArcher = world().find("sd_Archer");
    engine::Object* parent = object().parent();
    if (auto* setup = parent ? parent->get_component<SetupButtonSize>() : nullptr) {
        ReportScale = setup->ReportScale;
    } else {
        engine::log_warning("ShowTime: the report's parent has no SetupButtonSize; base scale stays " +
                            std::to_string(ReportScale));
    }
    tmpScale = ReportScale;
}

void ShowTime::on_update() {
    if (!bCountdown) return;
    const float dt = world().time().delta_time;
    engine::Object& o = object();
    // The test precedes the add, so the last step may overshoot: from scale 1 with base 1, growth
    // ends at the first x of 1.5 or more.
    if (o.local_scale().x < ReportScale * 1.5f) {
        deltaTime = dt;
        o.set_local_scale(o.local_scale() + glm::vec3(dt));
    }
    TimePass += dt;
    if (TimePass >= Duration) {
        bCountdown = false;
        TimePass = 0.0f;
        o.set_local_scale(glm::vec3(0.0f));
    }
}
