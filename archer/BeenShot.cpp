/*
 * Only an object named exactly "Arrow(Clone)" triggers the break; other contacts are ignored.
 */
#include "archer/BeenShot.h"

void BeenShot::on_contact_enter(const engine::ContactEvent& contact) {
    engine::Object* arrow = contact.other.get();
    if (!arrow || arrow->name() != "Arrow(Clone)") return;
    if (object().is_destroying()) return;  // a second contact in the same step
    engine::log_info("Collision=" + arrow->name());
    // Sent before the destroy calls, while the target and its children still exist.
    object().broadcast_message("Explode", {}, engine::SendOptions::dont_require_receiver);
    world().destroy(object());
    world().destroy(*arrow);
}
