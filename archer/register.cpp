/*
 * Registers the archer component types under string names, together with the fields and messages
 * that can be reached by name, and resets the archer state held in static members. The two jobs
 * are separate: register_archer_types describes types and touches no instance, while
 * reset_archer_state works on statics alone, using kStart, which is constructed during static
 * initialisation, before either function is normally called.
 */
#include "archer/register.h"

#include "archer/ArcherActions.h"
#include "archer/ArrowRotate.h"
#include "archer/Arrow_Hit.h"
#include "archer/BeenShot.h"
#include "archer/CameraSetting.h"
#include "archer/ExplosionPiece.h"
#include "archer/Hit_Zombie_Body.h"
#include "archer/Hit_Zombie_Head.h"
#include "archer/Joystick.h"
#include "archer/KillCam.h"
#include "archer/LoadSoundEffect.h"
#include "archer/MeshExplosion.h"
#include "archer/MouseLook.h"
#include "archer/SetupButtonSize.h"
#include "archer/ShotRecorder.h"
#include "archer/ShotReplay.h"
#include "archer/ShowTime.h"
#include "archer/SwitchCam.h"
#include "archer/ThirdPersonCharacter.h"
#include "archer/ThirdPersonUserControl.h"
#include "archer/TrajectoryPredictor.h"
#include "engine/content/content.h"
#include "game_data/StartValues.h"

// The strings are independent of the C++ identifiers, so renaming a member leaves its registered
// name as it was, and changing a string changes the name that others must use. Each builder is a
// temporary that ends at its semicolon, so its fields and messages have to be chained within the
// same statement.
void register_archer_types() {
    using engine::TypeBuilder;
    TypeBuilder<ArcherActions>("ArcherActions")
        .field("theArrow", &ArcherActions::theArrow)
        .field("theTrackBall", &ArcherActions::theTrackBall)
        .field("TrijectInterval", &ArcherActions::TrijectInterval)
        .field("ArrowFlyingDuration", &ArcherActions::ArrowFlyingDuration)
        .message("ArcherAimedPlay", &ArcherActions::ArcherAimedPlay)
        .message("ArcherAimedStop", &ArcherActions::ArcherAimedStop);
    // timeStep, radius, lead and shooter are not registered here, so they keep their defaults
    // unless code assigns them. With timeStep at 0, Predict3D follows the parabola stepped by
    // accuracy.
    TypeBuilder<TrajectoryPredictor>("TrajectoryPredictor")
        .field("accuracy", &TrajectoryPredictor::accuracy)
        .field("iterationLimit", &TrajectoryPredictor::iterationLimit)
        .field("ignoreLayers", &TrajectoryPredictor::ignoreLayers)
        .field("drawLine", &TrajectoryPredictor::drawLine);
    TypeBuilder<Arrow_Hit>("Arrow_Hit");
    TypeBuilder<KillCam>("KillCam");
    TypeBuilder<ShotRecorder>("ShotRecorder");
    TypeBuilder<ShotReplay>("ShotReplay")
        .field("replayCamera", &ShotReplay::replayCamera)
        .field("predictedLine", &ShotReplay::predictedLine)
        .field("flownLine", &ShotReplay::flownLine)
        .field("hitMark", &ShotReplay::hitMark)
        .field("replayView", &ShotReplay::replayView)
        .field("replayInfo", &ShotReplay::replayInfo)
        .message("Play", &ShotReplay::Play)
        .message("Stop", &ShotReplay::Stop);
    // Duration defaults to 0, and with that a started countdown hides the report on its first
    // update, since TimePass is already at least 0. ReportScale is not listed because on_start
    // takes it from the parent's SetupButtonSize.
    TypeBuilder<ShowTime>("ShowTime").field("Duration", &ShowTime::Duration);
    TypeBuilder<ArrowRotate>("ArrowRotate").field("isRotate", &ArrowRotate::isRotate);
    TypeBuilder<Hit_Zombie_Head>("Hit_Zombie_Head");
    TypeBuilder<Hit_Zombie_Body>("Hit_Zombie_Body");
    TypeBuilder<BeenShot>("BeenShot");
    TypeBuilder<MeshExplosion>("MeshExplosion")
        .field("piecesPerAxis", &MeshExplosion::piecesPerAxis)
        .field("force", &MeshExplosion::force)
        .field("pieceLifetime", &MeshExplosion::pieceLifetime)
        .field("pieceMass", &MeshExplosion::pieceMass)
        .field("pieceLayer", &MeshExplosion::pieceLayer)
        .message("Explode", &MeshExplosion::Explode);
    TypeBuilder<ExplosionPiece>("ExplosionPiece")
        .field("lifetime", &ExplosionPiece::lifetime)
        .field("shrinkTime", &ExplosionPiece::shrinkTime);
    TypeBuilder<MouseLook>("MouseLook")
        .field("axes", &MouseLook::axes)
        .field("minimumX", &MouseLook::minimumX)
        .field("maximumX", &MouseLook::maximumX)
        .field("minimumY", &MouseLook::minimumY)
        .field("maximumY", &MouseLook::maximumY)
        .field("ScreenRotateMode", &MouseLook::ScreenRotateMode);
    TypeBuilder<SetupButtonSize>("SetupButtonSize")
        .field("PredictScale", &SetupButtonSize::PredictScale)
        .field("ReportScale", &SetupButtonSize::ReportScale);
    // Nothing in SwitchCam fills TargetCamera, so both messages only log a warning until it is
    // assigned.
    TypeBuilder<SwitchCam>("SwitchCam")
        .field("TargetCamera", &SwitchCam::TargetCamera)
        .message("Newcam", &SwitchCam::Newcam)
        .message("RotateCam180", &SwitchCam::RotateCam180);
    TypeBuilder<CameraSetting>("CameraSetting")
        .field("Camera_Control", &CameraSetting::Camera_Control)
        .message("SettingButtonPressed", &CameraSetting::SettingButtonPressed);
    TypeBuilder<Joystick>("Joystick")
        .field("MovementRange", &Joystick::MovementRange)
        .field("axesToUse", &Joystick::axesToUse)
        .field("horizontalAxisName", &Joystick::horizontalAxisName)
        .field("verticalAxisName", &Joystick::verticalAxisName);
    // No fields are needed: on_start finds the camera by its tag and the other components on its
    // own object.
    TypeBuilder<ThirdPersonUserControl>("ThirdPersonUserControl");
    // m_GroundCheckDistance is working state as well as a setting: on_start saves it, a jump sets
    // it to 0.1, and airborne steps switch it between 0.01 while rising and the saved value while
    // falling. A value assigned after on_start is therefore overwritten at the next jump or fall.
    TypeBuilder<ThirdPersonCharacter>("ThirdPersonCharacter")
        .field("m_MovingTurnSpeed", &ThirdPersonCharacter::m_MovingTurnSpeed)
        .field("m_StationaryTurnSpeed", &ThirdPersonCharacter::m_StationaryTurnSpeed)
        .field("m_JumpPower", &ThirdPersonCharacter::m_JumpPower)
        .field("m_GravityMultiplier", &ThirdPersonCharacter::m_GravityMultiplier)
        .field("m_RunCycleLegOffset", &ThirdPersonCharacter::m_RunCycleLegOffset)
        .field("m_MoveSpeedMultiplier", &ThirdPersonCharacter::m_MoveSpeedMultiplier)
        .field("m_AnimSpeedMultiplier", &ThirdPersonCharacter::m_AnimSpeedMultiplier)
        .field("m_GroundCheckDistance", &ThirdPersonCharacter::m_GroundCheckDistance);
    TypeBuilder<LoadSoundEffect>("LoadSoundEffect")
        .field("audioArrowShot", &LoadSoundEffect::audioArrowShot)
        .field("audioZombieHit", &LoadSoundEffect::audioZombieHit);

    // The zombies' axe skill, thrown axes, attack switches and the damage they deal.
}

namespace {
// A namespace-scope object is constructed before the program's normal calls begin, so it sees
// these statics ahead of any play. CurrentCam has a constant initialiser and is ready by then; a
// static added here needs the same, because the order of dynamic initialisation between source
// files is not fixed.
const StartValues kStart(SwitchCam::CurrentCam, SetupButtonSize::tmpScale, MouseLook::bVeryBegin,
                         MouseLook::bGetOriginalR, MouseLook::AimDragRate);
}  // namespace

// Statics outlive the components that use them, so destroying and recreating objects does not
// reset them. Assigning a fresh ShotRecord replaces the whole record, leaving no part of the last
// shot behind, and KillCam::enabled is set to true outright whatever it held before. A new static
// in an archer class has to be added here or to kStart to take part in the reset.
void reset_archer_state() {
    kStart.restore();
    ShotRecorder::last = ShotRecord{};
    KillCam::enabled = true;
}
