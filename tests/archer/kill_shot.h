// A held zombie at a chosen distance in front of the archer on mission 1, level 1, with the
// archer turned so that the drawn path meets its head, ready to release: the set-up of the kill
// cam and replay checks.
#pragma once

#include "archer/KillCam.h"
#include "archer/ShotRecorder.h"
#include "archer/ShotReplay.h"
#include "in_level_world.h"
#include "level/Timer.h"
#include "ui/UIEvents.h"

namespace archer_test {

struct KillShot {
    InLevelWorld lw;
    engine::Ref<engine::Object> zombie;
    std::string predicted;         ///< what the drawn path met at the release
    std::vector<glm::vec3> drawn;  ///< the drawn path at the release
    float metres = 0.0f;           ///< display metres from the archer to the zombie

    /// Level zombies cleared and the anchor measured.
    bool Begin() {
        if (!lw.start(1, 1)) return false;
        lw.run(1.0f);
        for (auto& z : GameManager::ZombieToShoot)
            if (z) lw.world->destroy(*z);
        lw.frames(1);
        lw.MeasureAnchor();
        return true;
    }

    /// A zombie `distance` scene metres away (the first side with a clear path to its head),
    /// the archer turned on it and the aim held; false when no side is clear.
    bool AimAtZombie(float distance, const char* bone = "Bip001 Head") {
        engine::Object& archer = lw.find("sd_Archer");
        for (float side : {0.0f, -25.0f, 25.0f, -50.0f, 50.0f, 75.0f, -75.0f}) {
            const glm::vec3 a = archer.position();
            const glm::vec3 f = glm::normalize(glm::vec3(1.0f, 0.0f, 1.3f));
            const glm::vec3 spot = a + glm::angleAxis(glm::radians(side), glm::vec3(0, 1, 0)) * f * distance;
            engine::QueryHit ground;
            if (!engine::Physics::ray_cast(*lw.world, spot + glm::vec3(0, 60, 0), {0, -1, 0}, 120.0f, ground))
                continue;
            engine::Object* z = lw.world->instantiate("Zombie01", ground.point, glm::quat(1, 0, 0, 0));
            if (!z) return false;
            InLevelWorld::Hold(*z);
            lw.run(0.3f);
            if (Aim(InLevelWorld::BoneCentre(*z, bone)) && predicted.rfind("Bip001", 0) == 0) {
                zombie = z;
                metres = glm::distance(archer.position(), z->position()) * 1.25f;
                return true;
            }
            Drop();
            lw.world->destroy(*z);
            lw.run(0.6f);
        }
        return false;
    }

    /// Turns the archer so the drawn path goes through `target`, presses and holds the aim.
    bool Aim(glm::vec3 target) {
        engine::Object& archer = lw.find("sd_Archer");
        const AimTurn turn = SolveAim(lw.Setup(), target);
        archer.set_rotation(TurnBy(lw.Setup(), turn.yaw, turn.pitch));
        lw.world->get_system<engine::PhysicsSystem>()->sync_transforms();
        lw.gm().ArrowLeft = 15;
        lw.actions().ArcherAimedPlay();
        lw.run(0.55f);  // the aiming pose settles and a ball leaves along it
        engine::Object* aiming = lw.find("ArrowHere").find_child("Arrow(Clone)");
        if (!aiming) return false;
        auto* predictor = aiming->get_component<TrajectoryPredictor>();
        predicted = predictor->HitObjectName();
        drawn = predictor->points;
        return true;
    }

    /// Lets go of an aim without waiting for its arrow.
    void Drop() {
        lw.actions().ArcherAimedStop();
        lw.run(3.2f);
        lw.find("sd_Archer").set_rotation(glm::quat(1, 0, 0, 0));
    }

    void Release() { lw.actions().ArcherAimedStop(); }
    KillCam* Cam() {
        engine::Object* arrow = lw.actions().CurrentArrow.get();
        return arrow ? arrow->get_component<KillCam>() : nullptr;
    }
    float Scale() const { return lw.world->time().time_scale; }
};

}  // namespace archer_test
