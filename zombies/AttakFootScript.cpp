/*
 * Switches the "FootAttack" and "Attack01" animator flags; the Play and Stop methods all go
 * through Set, which does the lookup and the warning.
 */
#include "zombies/AttakFootScript.h"

void AttakFootScript::on_start() {
    m_Animator = object().get_component<engine::AnimatorComponent>();
}

void AttakFootScript::Set(const char* parameter, bool value) {
    // Covers a call made before on_start, or an animator that was not there at that time.
    if (!m_Animator) m_Animator = object().get_component<engine::AnimatorComponent>();
    if (!m_Animator)
        return engine::log_warning("AttakFootScript: \"" + object().name() +
                                   "\" has no animation controller");
    m_Animator->set_bool(parameter, value);
}

void AttakFootScript::AttakFootPlay() {
    Set("FootAttack", true);
}
void AttakFootScript::AttakFootStop() {
    Set("FootAttack", false);
}
void AttakFootScript::Attak01Play() {
    Set("Attack01", true);
}
void AttakFootScript::Attak01Stop() {
    Set("Attack01", false);
}
