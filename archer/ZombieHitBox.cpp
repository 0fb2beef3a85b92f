/*
 * Reacts to an arrow touching a hit box: climbs from the box to the zombie, stops its animation
 * and walking, then pushes the arrow. The caller's two references are overwritten on the way, and
 * currentZombie ends up empty when the parents run out, though the arrow is still pushed.
 */
#include "archer/ZombieHitBox.h"

#include "engine/animation/animation.h"
#include "engine/physics/physics.h"
#include "zombies/npcIndividual.h"

void ZombieHitBoxEnter(engine::Component& box, const engine::ContactEvent& contact, int levelsUp,
                       float forceFactor, engine::Ref<engine::Object>& currentArrow,
                       engine::Ref<engine::Object>& currentZombie) {
    engine::Object* arrow = contact.other.get();
    if (!arrow || arrow->name() != "Arrow(Clone)") return;
    currentArrow = arrow;
    engine::Object* zombie = &box.object();
    // With levelsUp 0 the box's own object is the zombie; with 2 it is the grandparent.
    for (int i = 0; i < levelsUp && zombie; ++i) zombie = zombie->parent();
    currentZombie = zombie;
    if (zombie) {
        if (auto* animator = zombie->get_component<engine::AnimatorComponent>()) animator->clear_controller();
        if (auto* walker = zombie->get_component<npcIndividual>()) walker->set_enabled(false);
    } else {
        engine::log_warning("Hit_Zombie: \"" + box.object().name() + "\" has no zombie " +
                            std::to_string(levelsUp) + " levels up");
    }
    engine::log_info("Collision=" + arrow->name());
    const engine::Object* tip = arrow->child(0);
    const engine::Object* tail = arrow->child(1);
    auto* body = arrow->get_component<engine::Body>();
    if (tip && tail && body) {
        const glm::vec3 d = tail->position() - tip->position();
        // Normalising makes the push depend on forceFactor alone, and the length test avoids
        // dividing by zero when the two children coincide.
        if (glm::length(d) > 1e-6f) body->add_force(glm::normalize(d) * forceFactor);
    }
}
