// Notes
// - The generator is re-seeded for every arrow, from numbers drawn from the run's own generator
//   rather than a fresh system identifier, so a headless run with a given seed still repeats
//   exactly.
// - A zombie counts once: a bone hit on a zombie an earlier arrow already killed (it lies as a
//   ragdoll until it is removed) spends the arrow and reports, but counts nothing again.
// - Only a released arrow (it has a body of its own) sorts contacts: the aiming arrow on the
//   bow, a clone of the same template, must not stick in what the bow brushes.
// - An arrow stuck in scenery ignores every later contact, also those the same physics step
//   found further along its path: it stopped where it stuck.
#include "archer/Arrow_Hit.h"

#include <cstdio>
#include <functional>
#include <unordered_set>

#include "archer/ArcherActions.h"
#include "archer/ArrowRotate.h"
#include "archer/CameraReturn.h"
#include "archer/HitTables.h"
#include "archer/LoadSoundEffect.h"
#include "archer/SetupButtonSize.h"
#include "archer/ShotRecorder.h"
#include "archer/ShowTime.h"
#include "engine/animation/animation.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "level/GameManager.h"
#include "zombies/npcIndividual.h"

namespace {

// Entity ids are unique for the whole run, so a set of them never confuses two zombies.
std::unordered_set<std::uint64_t>& KilledZombies() {
    static std::unordered_set<std::uint64_t> killed;
    return killed;
}

engine::Object* AncestorUp(engine::Object& o, int levels) {
    engine::Object* p = &o;
    for (int i = 0; i < levels && p; ++i) p = p->parent();
    return p;
}

// A GUID's worth of bits from the run's generator, hashed into a seed.
std::uint64_t FreshSeed() {
    std::uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < 16; ++i) {
        h ^= static_cast<std::uint64_t>(engine::random_range(0, 256));
        h *= 1099511628211ull;
    }
    return h;
}

engine::Text* TextOf(engine::Object* o) {
    return o ? o->get_component<engine::Text>() : nullptr;
}

}  // namespace

bool Arrow_Hit::IsKilled(const engine::Object& zombieRoot) {
    return KilledZombies().count(zombieRoot.id()) != 0;
}

void Arrow_Hit::on_start() {
    isOnTarget = false;
    theArcher = world().find("sd_Archer");
    engine::random_seed(FreshSeed());
    if (engine::Object* sound = world().find("SoundEffect")) {
        theAudioSource = sound->get_component<engine::AudioSource>();
        if (auto* clips = sound->get_component<LoadSoundEffect>()) theHitClip = clips->audioZombieHit;
    }
}

void Arrow_Hit::LogFirstContact(const engine::ContactEvent& contact) {
    if (contactLogged_ || !hasPathEnd_) return;
    contactLogged_ = true;
    const glm::vec3 a = pathEnd_;
    const glm::vec3 b = contact.point;
    char line[200];
    std::snprintf(line, sizeof line, "shot: path end %.2f %.2f %.2f, contact %.2f %.2f %.2f, off %.2f m",
                  static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z),
                  static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.z),
                  static_cast<double>(glm::distance(a, b)));
    engine::log_info(line);
}

void Arrow_Hit::on_contact_enter(const engine::ContactEvent& contact) {
    if (isOnTarget || stuck_) return;
    // Only a released arrow has a body of its own; the aiming arrow on the bow touches nothing.
    if (!object().get_component<engine::Body>()) return;
    engine::Object* other = contact.other.get();
    if (!other) return;
    // The shooter and other arrows (the aiming one goes in the frame of the release) are no
    // contact of the shot.
    engine::Object* otherBody = contact.other_body.get();
    const bool shooter = theArcher && (other == theArcher.get() || otherBody == theArcher.get());
    if (!shooter && !other->get_component<Arrow_Hit>()) LogFirstContact(contact);
    engine::log_info("Collider=" + other->name());

    const std::string name = other->name();
    contactPoint_ = contact.point;
    engine::Object* body = other->get_component<engine::Body>() ? other : nullptr;
    objReport = world().find("Report");
    theArcher = world().find("sd_Archer");
    engine::Object* reportParent = objReport ? objReport->parent() : nullptr;
    if (auto* setup = reportParent ? reportParent->get_component<SetupButtonSize>() : nullptr)
        ff = setup->ReportScale;
    if (engine::Object* archer = theArcher.get())
        if (auto* actions = archer->get_component<ArcherActions>()) dd = actions->ShootDistance;
    if (engine::Text* first = TextOf(objReport ? objReport->child(0) : nullptr)) ss = first->text;

    if (const BoneHit* row = FindBoneHit(name)) {
        HitBone(*other, body, *row);
    } else if (IsScoreObject(name)) {
        HitScoreObject(*other);
    } else if (IsScenery(name)) {
        HitScenery(*other);
    }
}

void Arrow_Hit::PlayHitSound() {
    if (auto* source = theAudioSource.get()) {
        source->clip = theHitClip;
        source->play();
    }
}

void Arrow_Hit::HitBone(engine::Object& bone, engine::Object* boneBody, const BoneHit& row) {
    if (isOnTarget) return;
    PlayHitSound();
    engine::Object& arrow = object();
    glm::vec3 dir(0.0f);
    if (arrow.child(0) && arrow.child(1)) {
        const glm::vec3 d = arrow.child(1)->position() - arrow.child(0)->position();
        if (glm::length(d) > 1e-6f) dir = glm::normalize(d);
    }
    if (boneBody) {
        engine::Object* root = AncestorUp(bone, row.levelsUp);
        const bool counted = root && IsKilled(*root);
        if (root && theArcher) dd = DisplayMetres(glm::distance(theArcher->position(), root->position()));
        if (root && !counted) {
            KilledZombies().insert(root->id());
            if (auto* animator = root->get_component<engine::AnimatorComponent>())
                animator->clear_controller();
            if (auto* walker = root->get_component<npcIndividual>()) walker->set_enabled(false);
            world().destroy(*root, 3.0f);
        }
        if (auto* b = boneBody->get_component<engine::Body>()) b->add_force(dir * -5000.0f);
        GameManager* gm = GameManager::instance.get();
        if (gm && !counted) {
            gm->ZombieKilled += 1;
            switch (row.zone) {
                case HitZone::HeadAndNeck:
                    gm->ShotOnHeadAndNeck += 1;
                    break;
                case HitZone::BodyAndLegs:
                    gm->ShotOnBodyAndLegs += 1;
                    break;
                case HitZone::ArmsAndFeet:
                    gm->ShotOnArmsAndFeet += 1;
                    break;
            }
            if (gm->myZombieKilled)
                gm->myZombieKilled->text = std::string(row.killLabel) + std::to_string(gm->ZombieKilled) +
                                           "/" + std::to_string(gm->ZombieToKill);
        } else if (!gm) {
            engine::log_error("Arrow_Hit: no level controller to count the kill");
        }
    }
    isOnTarget = true;
    RecordHit(bone, dd);
    ReleaseCamera(2.0f);
    const std::string second = row.reportLine;
    ShowReport(std::string(Praise(dd, row.lowThreshold, row.highThreshold)) + FormatF1(dd) + "m", &second,
               2.0f);
}

void Arrow_Hit::HitScoreObject(engine::Object& target) {
    if (isOnTarget) return;
    engine::Object& arrow = object();
    if (auto* body = arrow.get_component<engine::Body>()) {
        body->set_velocity(glm::vec3(0.0f));
        body->set_kinematic(true);  // holds it for the rest of this frame
        world().destroy(*body);
    }
    if (auto* box = arrow.get_component<engine::BoxCollider>()) world().destroy(*box);
    StopSpin(arrow.child(3));
    engine::log_info("Shoot On " + target.name());
    isOnTarget = true;
    RecordHit(target, dd);
    ReleaseCamera(2.0f);
    // The second line would otherwise keep the previous report's part.
    const std::string empty;
    ShowReport(std::string(Praise(dd)) + FormatF1(dd) + "m", &empty, 2.0f);
}

void Arrow_Hit::HitScenery(engine::Object& target) {
    engine::Object& arrow = object();
    StopSpin(arrow.child(arrow.child_count() - 1));
    ReleaseCamera(0.5f);
    // A miss has nothing to dwell on: the view goes home in one calm move within the camera's
    // last half second, instead of flying on and then cutting back.
    if (engine::Object* camera = ArrCam.get()) camera->add_component<CameraReturn>().Duration = 0.4f;
    if (auto* body = arrow.get_component<engine::Body>()) {
        body->set_velocity(glm::vec3(0.0f));
        body->set_kinematic(true);
        world().destroy(*body);
    }
    if (auto* box = arrow.get_component<engine::BoxCollider>()) world().destroy(*box);
    arrow.set_parent(&target, true);
    stuck_ = true;
    RecordHit(target, theArcher ? DisplayMetres(glm::distance(theArcher->position(), contactPoint_)) : 0.0f);

    const char* taunt = nullptr;
    if (engine::random_range(0, 10) < 3) {
        taunt = "Missed ! ";
    } else {
        taunt = engine::random_range(0, 10) < 6 ? "OOPS ! " : "Almost there ! ";
    }
    const std::string empty;
    ShowReport(taunt, &empty, 1.0f);
}

void Arrow_Hit::RecordHit(const engine::Object& target, float metres) {
    if (auto* recorder = object().get_component<ShotRecorder>())
        recorder->Hit(contactPoint_, target.name(), metres);
}

void Arrow_Hit::StopSpin(engine::Object* spinner) {
    if (auto* spin = spinner ? spinner->get_component<ArrowRotate>() : nullptr) spin->isRotate = false;
}

void Arrow_Hit::ReleaseCamera(float lifetime) {
    ArrCam = world().find("ArrowCamera");
    if (engine::Object* camera = ArrCam.get()) {
        camera->set_parent(nullptr, true);
        world().destroy(*camera, lifetime);
    }
}

void Arrow_Hit::ShowReport(const std::string& first, const std::string* second, float duration) {
    engine::Object* report = objReport.get();
    if (!report) {
        engine::log_warning("Arrow_Hit: no hit report \"Report\"");
        return;
    }
    if (engine::Text* t = TextOf(report->child(0))) t->text = first;
    if (second)
        if (engine::Text* t = TextOf(report->child(1))) t->text = *second;
    report->set_local_scale(glm::vec3(ff));
    if (auto* show = report->get_component<ShowTime>()) {
        show->bCountdown = true;
        show->Duration = duration;
    }
}
