/*
 * Ties C++ behaviour classes to text names, so that data can refer to a type, its fields and its
 * messages by string. Each statement builds one unnamed TypeBuilder for a class, then chains field
 * and message calls that pair a string with a pointer to member. The statements share no
 * variables, and a class with nothing to expose is entered by name alone. The compiler checks the
 * member pointers but not the strings, so a mistyped string still builds.
 */
#include "zombies/register.h"

#include "engine/content/content.h"
#include "zombies/AnimationList.h"
#include "zombies/AttakFootScript.h"
#include "zombies/AttakPunchScript.h"
#include "zombies/CharacterPackController.h"
#include "zombies/DestroyTime.h"
#include "zombies/Enemy.h"
#include "zombies/FollowCam.h"
#include "zombies/MoveObj.h"
#include "zombies/Projectile.h"
#include "zombies/RoleController.h"
#include "zombies/RootMotionOff.h"
#include "zombies/ZombieRagdoll.h"
#include "zombies/ZombieSkill.h"
#include "zombies/npcIndividual.h"

void register_zombie_types() {
    using engine::TypeBuilder;
    // The string and the member pointer are separate: renaming the C++ member means changing the
    // pointer, while keeping the string keeps the name that data uses. Spelling counts too, so
    // "moveTheshold" must be matched letter for letter. Members named here must also be accessible
    // from this free function, or the pointer expression will not compile.
    TypeBuilder<npcIndividual>("npcIndividual")
        .field("waypointParent", &npcIndividual::waypointParent)
        .field("range", &npcIndividual::range)
        .field("limitRange", &npcIndividual::limitRange)
        .field("usualSpeed", &npcIndividual::usualSpeed)
        .field("moveTheshold", &npcIndividual::moveTheshold)
        .field("synchThreshold", &npcIndividual::synchThreshold)
        .field("synchDamping", &npcIndividual::synchDamping)
        .field("smoothTime", &npcIndividual::smoothTime)
        .field("debugFSM", &npcIndividual::debugFSM)
        .message("FSMUpdate", &npcIndividual::FSMUpdate)
        .message("adjustSpeed", &npcIndividual::adjustSpeed)
        .message("leaveState", &npcIndividual::leaveState);
    // No fields or messages are chained, so only the type name is given to the builder.
    TypeBuilder<ZombieRagdoll>("ZombieRagdoll");
    // Exposes fields only; a method of Enemy that has to be reached by name would need its own
    // message entry here.
    TypeBuilder<Enemy>("Enemy")
        .field("GravityMult", &Enemy::GravityMult)
        .field("Slip", &Enemy::Slip)
        .field("AnimationObject", &Enemy::AnimationObject)
        .field("Speed", &Enemy::Speed)
        .field("PatolDistance", &Enemy::PatolDistance)
        .field("AiDelayMax", &Enemy::AiDelayMax)
        .field("AiDelayMin", &Enemy::AiDelayMin)
        .field("footstepSound", &Enemy::footstepSound)
        .field("RunPose", &Enemy::RunPose)
        .field("IdlePose", &Enemy::IdlePose)
        .field("DistanceToGround", &Enemy::DistanceToGround);
    TypeBuilder<RoleController>("RoleController").field("off", &RoleController::off);
    TypeBuilder<RootMotionOff>("RootMotionOff").field("ColliderTestTime", &RootMotionOff::ColliderTestTime);
    TypeBuilder<MoveObj>("MoveObj").field("pushPower", &MoveObj::pushPower);
    // The builder is a temporary that lives until the semicolon, so every entry for the class has
    // to stay within this one chained expression.
    TypeBuilder<FollowCam>("FollowCam")
        .field("m_target", &FollowCam::m_target)
        .field("m_smooth", &FollowCam::m_smooth)
        .message("Follow", &FollowCam::Follow)
        .message("SetTarget", &FollowCam::SetTarget)
        .message("OnChangeCharControl", &FollowCam::OnChangeCharControl);
    TypeBuilder<AnimationList>("AnimationList")
        .field("m_animationList", &AnimationList::m_animationList)
        .message("PlayAnimation", &AnimationList::PlayAnimation);
    TypeBuilder<DestroyTime>("DestroyTime").field("m_lifeTime", &DestroyTime::m_lifeTime);
    // Fields and messages go through different calls: field takes a data member pointer, message a
    // member function pointer.
    TypeBuilder<ZombieSkill>("ZombieSkill")
        .field("m_axeHead", &ZombieSkill::m_axeHead)
        .field("m_axeHand", &ZombieSkill::m_axeHand)
        .field("m_axeProjectile", &ZombieSkill::m_axeProjectile)
        .field("m_exp", &ZombieSkill::m_exp)
        .field("m_expUp", &ZombieSkill::m_expUp)
        .field("m_level", &ZombieSkill::m_level)
        .message("ResetAxe", &ZombieSkill::ResetAxe)
        .message("TakeHandAxe", &ZombieSkill::TakeHandAxe)
        .message("ThrowAxe", &ZombieSkill::ThrowAxe);
    // The current values and their Min and Max bounds are separate entries, for example m_speed
    // beside m_speedMin and m_speedMax; nothing here links them or checks that the minimum is
    // below the maximum.
    TypeBuilder<Projectile>("Projectile")
        .field("m_lifeTime", &Projectile::m_lifeTime)
        .field("m_speed", &Projectile::m_speed)
        .field("m_rotation", &Projectile::m_rotation)
        .field("m_direction", &Projectile::m_direction)
        .field("m_speedMin", &Projectile::m_speedMin)
        .field("m_speedMax", &Projectile::m_speedMax)
        .field("m_rotationMin", &Projectile::m_rotationMin)
        .field("m_rotationMax", &Projectile::m_rotationMax)
        .field("m_hitRadius", &Projectile::m_hitRadius)
        .message("CheckHit", &Projectile::CheckHit);
    // Play and Stop are registered as independent names, so this table does not enforce that one
    // follows the other.
    TypeBuilder<AttakFootScript>("AttakFootScript")
        .message("AttakFootPlay", &AttakFootScript::AttakFootPlay)
        .message("AttakFootStop", &AttakFootScript::AttakFootStop)
        .message("Attak01Play", &AttakFootScript::Attak01Play)
        .message("Attak01Stop", &AttakFootScript::Attak01Stop);
    TypeBuilder<AttakPunchScript>("AttakPunchScript")
        .message("AttakPunchPlay", &AttakPunchScript::AttakPunchPlay)
        .message("AttakPunchStop", &AttakPunchScript::AttakPunchStop);
    TypeBuilder<CharacterPackController>("CharacterPackController");
}
