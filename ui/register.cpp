/*
 * Binds the names used in scene files to C++ members and connects the level code to the panels.
 * Each TypeBuilder gives a behaviour its type name, the fields a scene can set and the messages
 * that animations or buttons can send it. After the types, a set of hooks is assigned through
 * which the level, the selection buttons and the archer are reached without those classes knowing
 * the panels. The hooks look up UIEvents and WinDialog through their static instances at the
 * moment of the call, the same references that reset_ui_state clears.
 */
#include "ui/register.h"

#include "archer/ArcherActions.h"
#include "engine/content/content.h"
#include "level/LevelEvents.h"
#include "selection/Mission.h"
#include "selection/Pointer.h"
#include "selection/TableLevel.h"
#include "ui/AudioSourceSlider.h"
#include "ui/AutoRotate.h"
#include "ui/ButtomPressedAound.h"
#include "ui/ButtonLoadScene2.h"
#include "ui/ButtonReload.h"
#include "ui/ClearDialogInit.h"
#include "ui/CloseButton.h"
#include "ui/CoinsAmount.h"
#include "ui/ConfirmDialog.h"
#include "ui/ControlsOptions.h"
#include "ui/Destroy.h"
#include "ui/Dialog.h"
#include "ui/DialogCall.h"
#include "ui/DirtyUtil.h"
#include "ui/EscapeEvent.h"
#include "ui/Filler.h"
#include "ui/GeneralCanvas.h"
#include "ui/ImageColorAnimation.h"
#include "ui/LoadMusic.h"
#include "ui/Logo.h"
#include "ui/SingletonManager.h"
#include "ui/SliderButtons.h"
#include "ui/StarMeter.h"
#include "ui/StarsEffect.h"
#include "ui/StarsModule.h"
#include "ui/StartHowToPlayScene.h"
#include "ui/StepperButtons.h"
#include "ui/SwitchBlock.h"
#include "ui/UIEvents.h"
#include "ui/WinDialog.h"

// The strings are the contract with the scene files, while the member pointers are checked by the
// compiler. Renaming a C++ member is therefore harmless as long as its string stays, but a changed
// string no longer matches the scenes that use it.
void register_game_ui_types() {
    using engine::TypeBuilder;
    // Three message names differ from their methods: "MissionButtonEvent", "LevelButtonEvent" and
    // "PointerButtonEvent" go to the methods ending in Message. The methods that do carry those
    // names take the pressed component as an argument and are called directly by the hooks at the
    // end of this function.
    TypeBuilder<UIEvents>("UIEvents")
        .message("GameOneStarWin", &UIEvents::GameOneStarWin)
        .message("GameTwoStarsWin", &UIEvents::GameTwoStarsWin)
        .message("GameThreeStarsWin", &UIEvents::GameThreeStarsWin)
        .message("GameNextButtonEvent", &UIEvents::GameNextButtonEvent)
        .message("GameBackButtonEvent", &UIEvents::GameBackButtonEvent)
        .message("GameRefreshButtonEvent", &UIEvents::GameRefreshButtonEvent)
        .message("WinDialogNextButtonEvent", &UIEvents::WinDialogNextButtonEvent)
        .message("LoadLevelsScene", &UIEvents::LoadLevelsScene)
        .message("GameScenePauseButton", &UIEvents::GameScenePauseButton)
        .message("PausePanelContinueButton", &UIEvents::PausePanelContinueButton)
        .message("PausePanelBypassButton", &UIEvents::PausePanelBypassButton)
        .message("GameSceneOutOfArrows", &UIEvents::GameSceneOutOfArrows)
        .message("OutOfArrowPanelGetArrowButton", &UIEvents::OutOfArrowPanelGetArrowButton)
        .message("OutOfArrowPanelCloseButton", &UIEvents::OutOfArrowPanelCloseButton)
        .message("ShowGetRewardPanel", &UIEvents::ShowGetRewardPanel)
        .message("GetArrowOK", &UIEvents::GetArrowOK)
        .message("MissionButtonEvent", &UIEvents::MissionButtonMessage)
        .message("AdToUnLockPanel_Yes", &UIEvents::AdToUnLockPanel_Yes)
        .message("AdToUnLockPanel_No", &UIEvents::AdToUnLockPanel_No)
        .message("LevelButtonEvent", &UIEvents::LevelButtonMessage)
        .message("PointerButtonEvent", &UIEvents::PointerButtonMessage)
        .message("ButtonPressed", &UIEvents::ButtonPressed)
        .message("LoadMainScene", &UIEvents::LoadMainScene)
        .message("LoadMissionsScene", &UIEvents::LoadMissionsScene)
        .message("LoadOptionsScene", &UIEvents::LoadOptionsScene)
        .message("LoadHowToPlayScene", &UIEvents::LoadHowToPlayScene)
        .message("LoadGameScene", &UIEvents::LoadGameScene)
        .message("ExitButtonEvent", &UIEvents::ExitButtonEvent)
        .message("GameSceneBackKey", &UIEvents::GameSceneBackKey)
        .message("ShowResetGameConfirmDialog", &UIEvents::ShowResetGameConfirmDialog)
        .message("ResetGameConfirmDialogEvent", &UIEvents::ResetGameConfirmDialogEvent)
        .message("ShowExitConfirmDialog", &UIEvents::ShowExitConfirmDialog)
        .message("ExitConfirmDialogEvent", &UIEvents::ExitConfirmDialogEvent)
        .message("ChangeMusicLevel", &UIEvents::ChangeMusicLevel)
        .message("ChangeSFXLevel", &UIEvents::ChangeSFXLevel)
        .message("HowToPlayNextPageButton", &UIEvents::HowToPlayNextPageButton)
        .message("HowToPlayPrevPageButton", &UIEvents::HowToPlayPrevPageButton)
        .message("HowToPlayHomeButton", &UIEvents::HowToPlayHomeButton);
    // Only the type name is registered; it offers no fields or messages to a scene.
    TypeBuilder<StartHowToPlayScene>("StartHowToPlayScene");
    // The spelling of the type and the leading underscore of the message are part of the
    // registered names, so both have to stay as they are.
    TypeBuilder<ButtomPressedAound>("ButtomPressedAound")
        .message("_ButtonPressed", &ButtomPressedAound::_ButtonPressed);
    // The current value is a field like the step, so a scene can supply both; updateValue is a
    // message of its own beside the two step messages.
    TypeBuilder<StepperButtons>("StepperButtons")
        .field("step", &StepperButtons::step)
        .field("stepperView", &StepperButtons::stepperView)
        .field("panel", &StepperButtons::panel)
        .field("value", &StepperButtons::value)
        .message("Increase", &StepperButtons::Increase)
        .message("Decrease", &StepperButtons::Decrease)
        .message("updateValue", &StepperButtons::updateValue);
    // Answers the same "Increase" and "Decrease" messages as StepperButtons, each type with its
    // own methods, but has only the step as a field.
    TypeBuilder<SliderButtons>("SliderButtons")
        .field("step", &SliderButtons::step)
        .message("Increase", &SliderButtons::Increase)
        .message("Decrease", &SliderButtons::Decrease);
    // No fields here: a scene can only send these messages, not preset the options through this
    // type.
    TypeBuilder<ControlsOptions>("ControlsOptions")
        .message("ChangeAimSensitivity", &ControlsOptions::ChangeAimSensitivity)
        .message("ChangeResolutionScale", &ControlsOptions::ChangeResolutionScale)
        .message("ToggleInvertAim", &ControlsOptions::ToggleInvertAim)
        .message("ToggleLeftHanded", &ControlsOptions::ToggleLeftHanded)
        .message("TogglePathLabel", &ControlsOptions::TogglePathLabel)
        .message("NextFrameCap", &ControlsOptions::NextFrameCap)
        .message("NextShadows", &ControlsOptions::NextShadows);
    TypeBuilder<AudioSourceSlider>("AudioSourceSlider")
        .field("audioSourceHolderName", &AudioSourceSlider::audioSourceHolderName)
        .field("audioSourceIndex", &AudioSourceSlider::audioSourceIndex);
    TypeBuilder<ConfirmDialog>("ConfirmDialog")
        .field("animator", &ConfirmDialog::animator)
        .field("blackAreaAnimator", &ConfirmDialog::blackAreaAnimator)
        .message("Show", &ConfirmDialog::Show)
        .message("Hide", &ConfirmDialog::Hide)
        .message("ResetAnimationParameters", &ConfirmDialog::ResetAnimationParameters);
    // The animated dialog family. The animations' end events arrive as these messages; the
    // derived dialog's overrides answer them through the virtual calls.
    TypeBuilder<Dialog>("Dialog")
        .field("dialogRoot", &Dialog::dialogRoot)
        .message("Open", &Dialog::Open)
        .message("OpenComplete", &Dialog::OpenComplete)
        .message("Close", &Dialog::Close)
        .message("CloseComplete", &Dialog::CloseComplete);
    // The base is given by its registered string, not by the C++ type, so it has to match the
    // "Dialog" name used just above. Only the field that the derived dialog adds is listed.
    TypeBuilder<ClearDialogInit>("ClearDialogInit").inherit("Dialog").field("stars", &ClearDialogInit::stars);
    TypeBuilder<DialogCall>("DialogCall").message("Open", &DialogCall::Open);
    TypeBuilder<CloseButton>("CloseButton").field("dialog", &CloseButton::dialog);
    // UIEvents also binds a message called "LoadMainScene"; each type answers it with its own
    // method.
    TypeBuilder<Logo>("Logo")
        .field("sleepTime", &Logo::sleepTime)
        .message("LoadMainScene", &Logo::LoadMainScene);
    TypeBuilder<EscapeEvent>("EscapeEvent")
        .field("escapeEvent", &EscapeEvent::escapeEvent)
        .message("OnEscapeClick", &EscapeEvent::OnEscapeClick);
    TypeBuilder<GeneralCanvas>("GeneralCanvas").field("canvasCamera", &GeneralCanvas::canvasCamera);
    TypeBuilder<SingletonManager>("SingletonManager").field("values", &SingletonManager::values);

    // Small interface behaviours.
    TypeBuilder<ImageColorAnimation>("ImageColorAnimation")
        .field("timeInterval", &ImageColorAnimation::timeInterval)
        .field("direction", &ImageColorAnimation::direction)
        .field("timeWait", &ImageColorAnimation::timeWait)
        .field("bWaiting", &ImageColorAnimation::bWaiting);
    TypeBuilder<SwitchBlock>("SwitchBlock")
        .field("stateOn", &SwitchBlock::stateOn)
        .field("stateOff", &SwitchBlock::stateOff)
        .field("particle", &SwitchBlock::particle);
    TypeBuilder<StarMeter>("StarMeter")
        .field("meterText", &StarMeter::meterText)
        .field("meterBar", &StarMeter::meterBar)
        .field("twoStarMark", &StarMeter::twoStarMark);
    TypeBuilder<StarsModule>("StarsModule")
        .message("Show", &StarsModule::Show)
        .message("Hide", &StarsModule::Hide);
    TypeBuilder<StarsEffect>("StarsEffect")
        .field("starsEffectTemplate", &StarsEffect::starsEffectTemplate)
        .field("starEffectZPosition", &StarsEffect::starEffectZPosition)
        .message("CreateStarsEffect", &StarsEffect::CreateStarsEffect);
    TypeBuilder<Filler>("Filler")
        .field("size", &Filler::size)
        .field("minWidth", &Filler::minWidth)
        .field("maxWidth", &Filler::maxWidth)
        .field("fillerImage", &Filler::fillerImage);
    TypeBuilder<CoinsAmount>("CoinsAmount")
        .field("label", &CoinsAmount::label)
        .field("speed", &CoinsAmount::speed)
        .field("amount", &CoinsAmount::amount);
    TypeBuilder<AutoRotate>("AutoRotate").field("speed", &AutoRotate::speed);
    TypeBuilder<Destroy>("Destroy").field("time", &Destroy::time);
    TypeBuilder<ButtonLoadScene2>("ButtonLoadScene2").message("LoadScene2", &ButtonLoadScene2::LoadScene2);
    TypeBuilder<ButtonReload>("ButtonReload").message("ReloadGame", &ButtonReload::ReloadGame);
    TypeBuilder<DirtyUtil>("DirtyUtil");
    // The "FadeStars" message goes to StartFadeStars, not to the method of the same name:
    // FadeStars only returns an engine::Routine, which start_routine has to run. StartFadeStars is
    // private and can be named here because WinDialog declares this function a friend. Show is not
    // a message; it takes the star count and is called from the levelCompleted hook below.
    TypeBuilder<WinDialog>("WinDialog")
        .field("starsNumber", &WinDialog::starsNumber)
        .field("starSoundEffect", &WinDialog::starSoundEffect)
        .field("winDialogAnimator", &WinDialog::winDialogAnimator)
        .field("winDialogSpriteImage", &WinDialog::winDialogSpriteImage)
        .field("firstStarFading", &WinDialog::firstStarFading)
        .field("secondStarFading", &WinDialog::secondStarFading)
        .field("thirdStarFading", &WinDialog::thirdStarFading)
        .message("Hide", &WinDialog::Hide)
        .message("FadeStars", &WinDialog::StartFadeStars);
    // WinDialog::SwitchMusic reads both clips from the object named "Music", which also needs an
    // AudioSource for the track to change.
    TypeBuilder<LoadMusic>("LoadMusic")
        .field("GameMusic", &LoadMusic::GameMusic)
        .field("MenuMusic", &LoadMusic::MenuMusic);

    // The level and the archer below reach the panels through these.
    LevelEvents::levelCompleted = [](StarsNumber stars) {
        // The in-level panels close before the win dialog opens. Each instance is checked
        // separately, so a scene without UIEvents still shows the dialog, and one without a dialog
        // still closes its panels.
        if (UIEvents* events = UIEvents::instance.get()) events->CloseInLevelPanels();
        if (WinDialog* dialog = WinDialog::instance.get()) dialog->Show(stars);
    };
    // The result tells the caller whether a UIEvents was there to take the press; it says nothing
    // about what the handler then did. The instance is read on each press, so the hook keeps
    // working when a scene brings a new UIEvents.
    Mission::buttonPressed = [](engine::Object& mission) {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->MissionButtonEvent(mission.get_component<Mission>());
        return events != nullptr;
    };
    // Same answer as for a mission: true when a handler received the level, false when the scene
    // has none. The hook gets a reference and passes on its address, so the handler never sees a
    // null level.
    TableLevel::buttonPressed = [](TableLevel& level) {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->LevelButtonEvent(&level);
        return events != nullptr;
    };
    Pointer::buttonPressed = [](Pointer& pointer) {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->PointerButtonEvent(&pointer);
        return events != nullptr;
    };
    // The archer is found by name in the world that is passed in, as there is no static instance
    // for it. If the object or its ArcherActions is missing, the level starts without the idle
    // call.
    LevelEvents::levelStarted = [](engine::World& world) {
        engine::Object* archer = world.find("sd_Archer");
        if (auto* actions = archer ? archer->get_component<ArcherActions>() : nullptr) actions->StandIdle();
    };
    // False means that no UIEvents exists and so no out-of-arrows handling took place, which lets
    // the caller react in its own way.
    LevelEvents::outOfArrows = [] {
        UIEvents* events = UIEvents::instance.get();
        if (events) events->GameSceneOutOfArrows();
        return events != nullptr;
    };
}

// Empties the references only; the hooks assigned above stay in place and find no handler until a
// new instance appears. Clearing matters for WinDialog because its on_create claims the slot only
// when it is empty, so a leftover reference could keep the next dialog from becoming the instance.
void reset_ui_state() {
    UIEvents::instance.reset();
    WinDialog::instance.reset();
    GeneralCanvas::instance.reset();
}
