/*
 * Fills in the win report, opens it and lights the earned stars one after another. Show stores the
 * star count, switches the music, copies the GameManager counters into labels found by name and
 * fires the "Running" trigger. The stars come later: StartFadeStars runs FadeStars as a routine,
 * which reads the count Show stored, so Show has to come first. Hide cancels that routine and puts
 * the report, flags and music back, and it also runs on every enable.
 */
#include "ui/WinDialog.h"

#include <string>

#include "ads/AdService.h"
#include "engine/audio/audio.h"
#include "level/GameManager.h"
#include "ui/LoadMusic.h"

namespace {

engine::AnimatorComponent* animator_named(engine::World& world, const char* name) {
    engine::Object* o = world.find(name);
    return o ? o->get_component<engine::AnimatorComponent>() : nullptr;
}

// A missing label is logged and skipped, so one absent object does not keep the rest of the report
// from being filled in.
void set_text(engine::World& world, const char* name, const std::string& text) {
    engine::Object* o = world.find(name);
    engine::Text* t = o ? o->get_component<engine::Text>() : nullptr;
    if (t)
        t->text = text;
    else
        engine::log_warning(std::string("WinDialog.Show: no text label \"") + name + "\"");
}

void set_scale(engine::World& world, const char* name, float scale) {
    if (engine::Object* o = world.find(name)) o->set_local_scale(glm::vec3(scale));
}

}  // namespace

void WinDialog::on_create() {
    // The first dialog keeps the slot; a later one does not replace it until reset_ui_state
    // empties the reference.
    if (!instance) instance = this;
    FindParts();
}

void WinDialog::on_start() {
    FindParts();
}

void WinDialog::FindParts() {
    // Each reference is looked up only while empty, so one set from the scene file is kept and the
    // call from on_start retries what on_create could not find.
    if (!winDialogAnimator) winDialogAnimator = object().get_component<engine::AnimatorComponent>();
    if (!winDialogSpriteImage) winDialogSpriteImage = object().get_component<engine::Image>();
    if (!firstStarFading) firstStarFading = animator_named(world(), "FirstStarFading");
    if (!secondStarFading) secondStarFading = animator_named(world(), "SecondStarFading");
    if (!thirdStarFading) thirdStarFading = animator_named(world(), "ThirdStarFading");
}

// Hide also runs when the dialog becomes active, which is what starts the in-level music.
void WinDialog::on_enable() {
    Hide();
}

void WinDialog::SwitchMusic(bool menu) {
    engine::Object* music = world().find("Music");
    if (!music) return;
    auto* source = music->get_component<engine::AudioSource>();
    auto* clips = music->get_component<LoadMusic>();
    if (!source || !clips) return;
    source->clip = menu ? clips->MenuMusic : clips->GameMusic;
    source->play();
}

void WinDialog::Show(StarsNumber stars) {
    starsNumber = stars;
    if (!winDialogAnimator) return;
    SwitchMusic(true);

    int head = 0, body = 0, arms = 0, zombies = 0, score = 0;
    // Without a GameManager the counters stay zero and the report reads "0/0".
    ZoneKills kills;
    if (GameManager* gm = GameManager::instance.get()) {
        head = gm->ShotOnHeadAndNeck;
        body = gm->ShotOnBodyAndLegs;
        arms = gm->ShotOnArmsAndFeet;
        zombies = gm->ZombieToKill;
        score = gm->LevelScore();
        kills = gm->Kills();
    }
    // With 10 zombies and 3 head hits the label reads "3/10"; all three zones share this total.
    const std::string of = "/" + std::to_string(zombies);
    set_text(world(), "HeadAndNeck", std::to_string(head) + of);
    set_text(world(), "BodyAndLegs", std::to_string(body) + of);
    set_text(world(), "ArmsAndFeet", std::to_string(arms) + of);
    set_text(world(), "theScore", std::to_string(score));
    // What the next star would have needed, from the same rule that gave these stars.
    if (world().find("NextStarText")) set_text(world(), "NextStarText", NextStarText(NextStarFor(kills)));

    set_scale(world(), "ReportData", 1.0f);
    set_scale(world(), "WinDialogTitle", 1.0f);
    if (winDialogSpriteImage) winDialogSpriteImage->set_enabled(true);
    winDialogAnimator->set_trigger("Running");
    ad_service::ShowAdvertisment(world(), ad_service::ON_SHOW_WIN_DIALOG);
}

void WinDialog::Hide() {
    // Comes before the flags are cleared: a reveal still waiting between stars would otherwise set
    // "Running" again on a closed dialog.
    stop_all_routines();
    for (auto* a :
         {winDialogAnimator.get(), firstStarFading.get(), secondStarFading.get(), thirdStarFading.get()})
        if (a) a->set_bool("Running", false);
    set_scale(world(), "ReportData", 0.0f);
    set_scale(world(), "WinDialogTitle", 0.0f);
    SwitchMusic(false);
}

void WinDialog::StartFadeStars() {
    start_routine("FadeStars", FadeStars());
}

// The sound does not depend on the animator, so a star missing from the scene is still heard.
void WinDialog::Reveal(engine::AnimatorComponent* star) {
    if (starSoundEffect) engine::play_clip_at_point(world(), starSoundEffect, glm::vec3(0.0f));
    if (star) star->set_trigger("Running");
}

engine::Routine WinDialog::FadeStars() {
    const float delayBetweenStars = 0.5f;
    // Read once as the routine starts. A value of 3 lights stars at 0, 0.5 and 1.0 s, 2 stops
    // after the second, and 0 lights none.
    const int stars = static_cast<int>(starsNumber);
    if (stars >= 1) Reveal(firstStarFading.get());
    if (stars >= 2) {
        co_await engine::wait_seconds(delayBetweenStars);
        Reveal(secondStarFading.get());
    }
    if (stars >= 3) {
        co_await engine::wait_seconds(delayBetweenStars);
        Reveal(thirdStarFading.get());
    }
    co_await engine::next_frame();
}
