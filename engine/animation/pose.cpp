// Skeletons, poses and root motion arithmetic.
//
// A pose is index-aligned with its skeleton so blending is a straight walk over two arrays and
// sampling never allocates once the buffers exist. Name lookup goes through the skeleton; bone
// counts are a few dozen, so a linear search is cheaper than any map.
#include <algorithm>
#include <cassert>
#include <glm/gtc/quaternion.hpp>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

namespace engine {

// Builds immutable skeletons from definitions, keeps poses index-aligned with them, and blends
// poses and root motion. Creation appends bones to parallel arrays of definitions, parent indices
// and rest transforms, and the shared skeleton then sizes and resets each pose built on it. Name
// lookups resolve to an index that is valid in both skeleton and pose, with -1 for an unknown
// name. Blending pairs entries by index alone, so it mixes two poses only when they share the same
// skeleton object.
std::shared_ptr<const Skeleton> Skeleton::create(const SkeletonDef& def) {
    auto skeleton = std::make_shared<Skeleton>();
    skeleton->name_ = def.name;
    skeleton->channels_ = def.channels;
    for (const BoneDef& bone : def.bones) {
        if (bone.name.empty() || skeleton->find_bone(bone.name) >= 0) {
            log_error("Skeleton::create: skeleton \"" + def.name +
                      "\" has an empty or repeated bone name \"" + bone.name + "\"");
            return nullptr;
        }
        int parent = -1;
        if (!bone.parent.empty()) {
            // The search sees only bones already appended, so a parent's index is always lower
            // than its child's and cycles cannot form.
            parent = skeleton->find_bone(bone.parent);
            if (parent < 0) {
                log_error("Skeleton::create: bone \"" + bone.name + "\" of skeleton \"" + def.name +
                          "\" names parent \"" + bone.parent + "\", which is not listed before it");
                return nullptr;
            }
        }
        skeleton->bones_.push_back(bone);
        skeleton->parents_.push_back(parent);
        skeleton->rest_pose_.push_back(BoneTransform{bone.rest_offset});
    }
    return skeleton;
}

int Skeleton::find_bone(std::string_view name) const {
    for (size_t i = 0; i < bones_.size(); ++i)
        if (bones_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Counts the bone itself, so a root gives 1 and a grandchild of the root gives 3.
int Skeleton::levels_up_to_root(int bone) const {
    assert(bone >= 0 && bone < bone_count());
    int levels = 1;
    for (int p = parents_[bone]; p >= 0; p = parents_[p]) ++levels;
    return levels;
}

int Skeleton::find_channel(std::string_view name) const {
    for (size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i] == name) return static_cast<int>(i);
    return -1;
}

Pose::Pose(std::shared_ptr<const Skeleton> s) : skeleton(std::move(s)) {
    set_rest();
}

void Pose::set_rest() {
    if (!skeleton) {
        bones.clear();
        channels.clear();
        return;
    }
    bones = skeleton->rest_pose();  // a copy into the buffer it already has, once sized
    // Channels rest at 1, not 0.
    channels.assign(skeleton->channels().size(), 1.0f);
}

// The pointer refers into this pose's bones, so resizing that vector can leave it dangling.
const BoneTransform* Pose::find(std::string_view bone) const {
    if (!skeleton) return nullptr;
    int i = skeleton->find_bone(bone);
    return i >= 0 && i < static_cast<int>(bones.size()) ? &bones[i] : nullptr;
}

float Pose::channel(std::string_view name, float fallback) const {
    if (!skeleton) return fallback;
    int i = skeleton->find_channel(name);
    return i >= 0 && i < static_cast<int>(channels.size()) ? channels[i] : fallback;
}

void blend_poses(const Pose& a, const Pose& b, float t, Pose& out) {
    if (a.empty() || b.empty()) {
        const Pose& only = a.empty() ? b : a;
        // The output may be one of the inputs; in that case the result is already in place.
        if (&out != &only) out = only;
        return;
    }
    if (a.skeleton != b.skeleton) {
        assert(false && "blend_poses: poses of different skeletons");
        const Pose& nearer = t < 0.5f ? a : b;
        if (&out != &nearer) out = nearer;
        return;
    }
    t = std::clamp(t, 0.0f, 1.0f);
    // A matching skeleton is taken to mean the buffers already have the right size, so nothing is
    // resized.
    if (out.skeleton != a.skeleton) {
        out.skeleton = a.skeleton;
        out.bones.resize(a.bones.size());
        out.channels.resize(a.channels.size());
    }
    for (size_t i = 0; i < a.bones.size(); ++i) {
        const BoneTransform& x = a.bones[i];
        const BoneTransform& y = b.bones[i];
        BoneTransform r;
        r.translation = glm::mix(x.translation, y.translation, t);
        r.rotation = glm::normalize(glm::slerp(x.rotation, y.rotation, t));  // shortest path
        r.scale = glm::mix(x.scale, y.scale, t);
        // Written only after both inputs are read, which lets out alias a or b.
        out.bones[i] = r;
    }
    for (size_t i = 0; i < a.channels.size(); ++i)
        out.channels[i] = a.channels[i] + (b.channels[i] - a.channels[i]) * t;
}

RootMotion RootMotion::then(const RootMotion& next) const {
    RootMotion r;
    // The next step is expressed in the frame this one ends in. Moving 1 along +z while turning 90
    // degrees about y, then 1 along +z again, ends at (1, 0, 1).
    r.delta_position = delta_position + delta_rotation * next.delta_position;
    r.delta_rotation = glm::normalize(delta_rotation * next.delta_rotation);
    return r;
}

RootMotion RootMotion::inverse() const {
    RootMotion r;
    r.delta_rotation = glm::inverse(delta_rotation);
    // Chosen so that then() with the inverse cancels: p + R * -(R^-1 * p) is zero.
    r.delta_position = -(r.delta_rotation * delta_position);
    return r;
}

// Position and rotation are interpolated separately, and t outside 0..1 yields an endpoint.
RootMotion blend_root_motion(const RootMotion& a, const RootMotion& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    RootMotion r;
    r.delta_position = glm::mix(a.delta_position, b.delta_position, t);
    r.delta_rotation = glm::normalize(glm::slerp(a.delta_rotation, b.delta_rotation, t));
    return r;
}

}  // namespace engine
