// The fired arrow's contact handler: sorts the first thing it touches into a zombie bone (kills
// and counts the zombie, reports the part), a score object (the arrow sticks, the distance is
// reported) or scenery (the arrow sticks in it, a taunt is shown); anything else it passes.
#pragma once

#include <string>

#include "engine/audio/audio.h"
#include "engine/content/content.h"

class Arrow_Hit final : public engine::Behaviour {
public:
    bool isOnTarget = false;  ///< spent: a bone or score object was hit
    engine::Ref<engine::Object> objReport;
    engine::Ref<engine::Object> theArcher;
    std::string ss;
    float ff = 0.0f;  ///< report scale
    float dd = 0.0f;  ///< display metres shown in the report
    engine::Ref<engine::Object> ArrCam;
    engine::Ref<engine::AudioSource> theAudioSource;
    engine::ClipRef theHitClip;

    /// True once the arrow has stuck in scenery; it then ignores every later contact.
    bool stuck() const { return stuck_; }

    /// Where the path drawn for this arrow ended, set by the release; the first contact logs
    /// how far from it the arrow met something.
    void SetPathEnd(glm::vec3 end) {
        pathEnd_ = end;
        hasPathEnd_ = true;
    }

    /// Whether the zombie root was already killed by an arrow (it lies as a ragdoll until it goes).
    static bool IsKilled(const engine::Object& zombieRoot);

private:
    void on_start() override;
    void on_contact_enter(const engine::ContactEvent& contact) override;
    void HitBone(engine::Object& bone, engine::Object* boneBody, const struct BoneHit& row);
    void HitScoreObject(engine::Object& target);
    void HitScenery(engine::Object& target);
    void PlayHitSound();
    void ReleaseCamera(float lifetime);
    void ShowReport(const std::string& first, const std::string* second, float duration);
    void StopSpin(engine::Object* spinner);

    void LogFirstContact(const engine::ContactEvent& contact);
    /// Ends the shot's replay record at this contact, `metres` being the hit's distance.
    void RecordHit(const engine::Object& target, float metres);

    bool stuck_ = false;
    glm::vec3 pathEnd_{0.0f};
    bool hasPathEnd_ = false;
    bool contactLogged_ = false;
    glm::vec3 contactPoint_{0.0f};
};
