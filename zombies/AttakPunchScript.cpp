/*
 * Raises and lowers one animator boolean, with both public switches going through Set.
 */
#include "zombies/AttakPunchScript.h"

void AttakPunchScript::on_start() {
    m_Animator = object().get_component<engine::AnimatorComponent>();
}

void AttakPunchScript::Set(bool value) {
    // A call may come before on_start has found the animator, so the lookup is repeated while the
    // reference is empty.
    if (!m_Animator) m_Animator = object().get_component<engine::AnimatorComponent>();
    if (!m_Animator)
        return engine::log_warning("AttakPunchScript: \"" + object().name() +
                                   "\" has no animation controller");
    m_Animator->set_bool("PunchAttack", value);
}

void AttakPunchScript::AttakPunchPlay() {
    Set(true);
}
void AttakPunchScript::AttakPunchStop() {
    Set(false);
}
