// The ClipPlayer: named clips played directly, for characters that need no state machine.
//
// Each playing clip is a track with a weight. A cross-fade moves every track's weight to its target
// (1 for the chosen clip, 0 for the rest) at 1 / duration per second, and drops tracks that have
// faded out. The rate is fixed rather than "whatever lands in `duration`", so asking for the same
// fade again every frame neither restarts nor slows it. The pose is the weight-normalised blend of all
// tracks, folded one track at a time (b weighted w / (W + w) against the running result of weight W).
#include <algorithm>
#include <cmath>

#include "engine/animation/animation.h"
#include "engine/core/log.h"

namespace engine {

ClipPlayer::ClipPlayer(const ClipPlayerDef& def) : speed_(def.speed) {
    const ClipLibrary& library = def.library ? *def.library : ClipLibrary::builtin();
    for (const NamedClip& named : def.clips) {
        auto clip = library.find(named.clip);
        if (!clip) {
            log_warning("ClipPlayer: no clip \"" + named.clip + "\" for \"" + named.name + "\"; left out");
            continue;
        }
        if (!entries_.empty() && clip->skeleton != entries_.front().clip->skeleton) {
            log_warning("ClipPlayer: clip \"" + named.clip + "\" animates skeleton \"" +
                        clip->skeleton->name() + "\", not \"" + entries_.front().clip->skeleton->name() +
                        "\"; left out");
            continue;
        }
        if (find_entry(named.name) >= 0) {
            log_warning("ClipPlayer: \"" + named.name + "\" is listed twice; the first is kept");
            continue;
        }
        entries_.push_back({named.name, clip});
    }
    if (!def.play_automatically.empty()) play(def.play_automatically);
}

int ClipPlayer::find_entry(std::string_view name) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

const ClipPlayer::Track* ClipPlayer::find_track(int entry) const {
    for (const Track& t : tracks_)
        if (t.entry == entry) return &t;
    return nullptr;
}

bool ClipPlayer::play(std::string_view name) {
    int e = find_entry(name);
    if (e < 0) {
        log_warning("ClipPlayer::play: no clip named \"" + std::string(name) + "\"");
        return false;
    }
    tracks_.clear();
    tracks_.push_back(Track{e, 0.0, 1.0f, 1.0f, 0.0f});
    return true;
}

bool ClipPlayer::cross_fade(std::string_view name, float duration) {
    int e = find_entry(name);
    if (e < 0) {
        log_warning("ClipPlayer::cross_fade: no clip named \"" + std::string(name) + "\"");
        return false;
    }
    if (!find_track(e)) tracks_.push_back(Track{e, 0.0, 0.0f, 1.0f, 0.0f});
    bool instant = !(duration > 0.0f);
    for (Track& t : tracks_) {
        t.target = t.entry == e ? 1.0f : 0.0f;
        t.rate = instant ? 0.0f : 1.0f / duration;
        if (instant) t.weight = t.target;
    }
    std::erase_if(tracks_, [](const Track& t) { return t.target == 0.0f && t.weight == 0.0f; });
    return true;
}

bool ClipPlayer::play_queued(std::string_view name) {
    int e = find_entry(name);
    if (e < 0) {
        log_warning("ClipPlayer::play_queued: no clip named \"" + std::string(name) + "\"");
        return false;
    }
    if (tracks_.empty()) return play(name);
    queue_.push_back(e);
    return true;
}

void ClipPlayer::stop() {
    tracks_.clear();
    queue_.clear();
}

void ClipPlayer::update(float dt) {
    fired_events_.clear();
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    float step = dt * speed_;
    for (Track& t : tracks_) {
        const Clip& clip = *entries_[t.entry].clip;
        double t0 = t.time;
        double t1 = t0 + static_cast<double>(step) / clip.duration;
        for (const ClipEvent& e : clip.events) {
            // Forward play only reports here: clip-player characters do not play backwards.
            double k = clip.loop ? std::max(0.0, std::ceil(t0 - e.time)) : 0.0;
            for (int n = 0; e.time + k <= t1 && n < 16; k += 1.0, ++n) {
                double at = e.time + k;
                if (at > t0 || (t0 == 0.0 && at == 0.0)) fired_events_.push_back(e.name);
                if (!clip.loop) break;
            }
        }
        t.time = t1;
        float change = t.rate * dt;
        t.weight = t.weight < t.target ? std::min(t.target, t.weight + change)
                                       : std::max(t.target, t.weight - change);
    }
    refresh_pose();
    std::erase_if(tracks_, [this](const Track& t) {
        bool faded = t.target == 0.0f && t.weight <= 0.0f;
        bool ended = !entries_[t.entry].clip->loop && t.time >= 1.0;
        return faded || ended;
    });
    if (tracks_.empty() && !queue_.empty()) {
        int next = queue_.front();
        queue_.erase(queue_.begin());
        tracks_.push_back(Track{next, 0.0, 1.0f, 1.0f, 0.0f});
    }
}

void ClipPlayer::refresh_pose() {
    float total = 0.0f;
    for (const Track& t : tracks_) {
        if (t.weight <= 0.0f) continue;
        const Clip& clip = *entries_[t.entry].clip;
        float phase = clip.loop ? static_cast<float>(t.time - std::floor(t.time))
                                : static_cast<float>(std::clamp(t.time, 0.0, 1.0));
        Pose& target = total == 0.0f ? pose_ : scratch_;
        if (target.skeleton != clip.skeleton) target.skeleton = clip.skeleton;
        target.set_rest();
        clip.sample(phase, target);
        if (total > 0.0f) blend_poses(pose_, scratch_, t.weight / (total + t.weight), pose_);
        total += t.weight;
    }
}

bool ClipPlayer::is_playing(std::string_view name) const {
    int e = find_entry(name);
    return e >= 0 && find_track(e) != nullptr;
}

float ClipPlayer::weight(std::string_view name) const {
    int e = find_entry(name);
    const Track* t = e >= 0 ? find_track(e) : nullptr;
    if (!t) return 0.0f;
    float total = 0.0f;
    for (const Track& x : tracks_) total += x.weight;
    return total > 0.0f ? t->weight / total : 0.0f;
}

float ClipPlayer::normalised_time(std::string_view name) const {
    int e = find_entry(name);
    const Track* t = e >= 0 ? find_track(e) : nullptr;
    return t ? static_cast<float>(t->time) : 0.0f;
}

}  // namespace engine
