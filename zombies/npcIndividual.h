// The zombie walker: wanders among the waypoints of its set, preferring those ahead, by sending
// its navigation agent there; the agent plans and simulates, the animation's root motion moves
// the body, and the walker pulls the body back towards the agent when the two drift apart.
#pragma once

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/animation/animation.h"
#include "engine/navigation/navigation.h"

/// One state of the walker: its name and what it does on entering and on every frame.
struct npcState {
    std::string stateName;
    std::function<void()> enterStateFn;
    std::function<void()> updateStateFn;
};

class npcIndividual : public engine::Behaviour {
public:
    engine::Ref<engine::Object> waypointParent;  ///< the set; its direct children are the waypoints
    float range = 1000.0f;                       ///< preferred-waypoint distance when limitRange
    bool limitRange = false;
    float usualSpeed = 1.0f;  ///< walking speed while travelling, m/s; set per zombie by the level
    engine::Ref<engine::AnimatorComponent> anim;
    engine::Ref<engine::NavAgent> agent;
    float moveTheshold = 0.05f;   ///< agent speed above which the zombie counts as moving, m/s
    float synchThreshold = 0.1f;  ///< drift limit, fraction of the agent's radius
    float synchDamping = 0.1f;    ///< fraction of the drift corrected per frame
    float smoothTime = 0.1f;      ///< smoothing time of speed and turning, s
    float currentVelocity = 0.0f;
    float agentSpeed = 0.0f;
    glm::vec3 currentPosition{0.0f};
    glm::vec3 nextPosition{0.0f};
    glm::vec3 deltaPosition{0.0f};
    glm::vec3 currentForward{0.0f, 0.0f, 1.0f};
    glm::vec3 nextForward{0.0f, 0.0f, 1.0f};
    float prevDeltaForward = 0.0f;  ///< degrees
    float currDeltaForward = 0.0f;  ///< degrees; positive turns right
    glm::vec2 agentVelocity{0.0f};  ///< (sideways, forward) in the zombie's frame
    float dxAgent = 0.0f;
    float dyAgent = 0.0f;
    float vxAgent = 0.0f;
    float vyAgent = 0.0f;
    glm::vec2 nextPosition2D{0.0f};
    glm::vec3 currAnimPosition{0.0f};
    glm::vec2 currAnimPosition2D{0.0f};
    glm::vec2 agentAnimOffset{0.0f};
    float agentAnimOffsetMagnitude = 0.0f;
    float currentSpeed = 0.0f;
    float targetSpeed = 0.0f;
    float smoothDampVelocity = 0.0f;
    glm::vec3 invalidVector{std::numeric_limits<float>::infinity()};
    std::string curState;
    glm::vec3 destination{0.0f};
    bool debugFSM = false;
    std::vector<npcState> myStates;

    npcIndividual();

    void FSMUpdate();
    /// A random waypoint other than `omit`: ahead (angle to the forward within [angMin, angMax]
    /// degrees) first, then aside, then far; invalidVector when the set offers none.
    glm::vec3 getAWaypoint(glm::vec3 omit, float angMin, float angMax);

    void StartEnter();
    void StartUpdate();
    void TravelEnter();
    void TravelUpdate();
    void PausedEnter();
    void PausedUpdate();
    void NewDestinationEnter();
    void NewDestinationUpdate();
    /// Logs the state being left when debugFSM is set.
    virtual void leaveState();

    void setSpeed(float newTargetSpeed, bool force);
    void adjustSpeed();
    /// Sends the agent to `newDest`, only while it is active, enabled and on the mesh.
    void setDestination(glm::vec3 newDest);
    float getDistanceToDestination();

protected:
    void on_create() override;
    void on_start() override;
    void on_update() override;

    /// Heading error above which a zombie turns in place before it walks off, degrees.
    static constexpr float kTurnFirstAngle = 35.0f;
    /// Gap kept from a zombie already standing at the same spawn point, metres.
    static constexpr float kSpawnGap = 1.0f;

    /// Turning in place towards the destination before walking off.
    bool turningFirst() const { return turningFirst_; }

private:
    void enterState(const char* name);
    void StandApart();
    bool TurnTowardsDestination(float dt);
    bool turningFirst_ = false;
    bool fetchParts(const std::string& who);
    void OnAnimatorMove(const engine::RootMotion& motion);
};
