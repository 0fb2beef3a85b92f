// Clips: root motion over unwrapped time, and the clip library.
//
// A clip describes its root only over one cycle (phase 0..1). Over unwrapped normalised time the
// root of a looping clip is C^n * R(f) for t = n + f, where C = R(1) is one whole cycle; the
// movement from t0 to t1 is then R(f0)^-1 * C^(n1-n0) * R(f1). This stays exact for any frame time
// and for playing backwards, and needs only the one-cycle description.
#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

namespace engine {
namespace {

RootMotion to_motion(const RootKey& key) {
    RootMotion m;
    m.delta_position = key.position;
    // Most roots never turn; a yaw of +0 gives exactly the identity (cos 0, sin 0 times the axis),
    // so skip the sine and cosine. -0 would give negative zeros: it takes the full path.
    if (key.yaw_degrees != 0.0f || std::signbit(key.yaw_degrees))
        m.delta_rotation = glm::angleAxis(glm::radians(key.yaw_degrees), glm::vec3(0.0f, 1.0f, 0.0f));
    return m;
}

// Far more cycles than any frame can pass; bounds the loop below on absurd inputs.
constexpr long kMaxCycles = 256;

}  // namespace

RootMotion clip_root_motion(const Clip& clip, double t0, double t1, bool loop) {
    if (!clip.root || !std::isfinite(t0) || !std::isfinite(t1) || t0 == t1) return {};
    if (!loop) {
        double a = std::clamp(t0, 0.0, 1.0);
        double b = std::clamp(t1, 0.0, 1.0);
        if (a == b) return {};
        return to_motion(clip.root(static_cast<float>(a)))
            .inverse()
            .then(to_motion(clip.root(static_cast<float>(b))));
    }
    double n0 = std::floor(t0);
    double n1 = std::floor(t1);
    float f0 = static_cast<float>(t0 - n0);
    float f1 = static_cast<float>(t1 - n1);
    long cycles = std::clamp(static_cast<long>(n1 - n0), -kMaxCycles, kMaxCycles);
    RootMotion result = to_motion(clip.root(f0)).inverse();
    if (cycles != 0) {
        RootMotion cycle = to_motion(clip.root(1.0f));
        if (cycles < 0) cycle = cycle.inverse();
        for (long i = 0; i < std::labs(cycles); ++i) result = result.then(cycle);
    }
    return result.then(to_motion(clip.root(f1)));
}

void ClipLibrary::add(Clip clip) {
    if (!clip.sample || !clip.skeleton || !(clip.duration > 0.0f) || clip.name.empty()) {
        log_warning("ClipLibrary::add: clip \"" + clip.name +
                    "\" needs a name, a sampler, a skeleton and a positive duration; ignored");
        return;
    }
    auto shared = std::make_shared<const Clip>(std::move(clip));
    for (auto& existing : clips_) {
        if (existing->name == shared->name) {
            existing = shared;
            return;
        }
    }
    clips_.push_back(std::move(shared));
}

std::shared_ptr<const Clip> ClipLibrary::find(std::string_view name) const {
    for (const auto& clip : clips_)
        if (clip->name == name) return clip;
    return nullptr;
}

std::shared_ptr<const Skeleton> ClipLibrary::find_skeleton(std::string_view name) const {
    for (const auto& clip : clips_)
        if (clip->skeleton->name() == name) return clip->skeleton;
    return nullptr;
}

std::vector<std::string> ClipLibrary::names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& clip : clips_) out.push_back(clip->name);
    return out;
}

}  // namespace engine
