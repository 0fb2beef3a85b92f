#include <algorithm>
#include <cmath>
#include <deque>
#include <glm/geometric.hpp>
#include <mutex>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

// Design notes.
//
// One mutex guards all mixer state. The output thread holds it for one buffer (a few
// microseconds of work for 32 voices); the game thread holds it for one setter. That is
// simpler than a lock-free command queue and, at these sizes, never misses a deadline.
//
// The output thread never allocates or frees: source slots are only created on the game
// thread, scratch space is sized up front, and a one-shot that ends inside `mix` moves its
// clip reference to a retired list (capacity reserved for every voice) that the game thread
// empties on its next call. So the last reference to a clip is never dropped on that thread.
//
// Volume changes ramp linearly over the next mixed buffer so a slider or a roll-off update
// does not click. Resampling (pitch, or a clip rate unlike the mixer's) is linear
// interpolation, ample for synthesised effects.
//
// The summed voices go through a peak limiter before they leave: several loud clips at once
// (three arrow releases, a hit and the music) would otherwise sum past full scale and clip
// hard. Below the ceiling it is transparent; above, the gain drops at once to hold the peak
// at the ceiling and recovers over `limiter_release` seconds, so a burst ducks the mix briefly
// instead of distorting it. The ceiling leaves 1 dB of headroom for the integer conversion.

namespace engine {
namespace {

constexpr std::size_t scratch_frames = 1024;
constexpr std::size_t started_history = 256;
constexpr float limiter_release = 0.08f;  // seconds for the gain to recover most of the way

std::uint32_t next_generation(std::uint32_t g) {
    return g + 1 == 0 ? 1 : g + 1;
}

}  // namespace

struct Mixer::State {
    struct Slot {
        std::uint32_t generation = 1;
        bool live = false;
        bool one_shot = false;
        SourceDef def;
        bool playing = false;
        double position = 0.0;  // frames into the clip
        std::uint64_t started = 0;
        float gain_left = 0.0f, gain_right = 0.0f;  // gains used at the end of the last buffer
        bool fresh = true;                          // no buffer mixed since play: no ramp
    };

    mutable std::mutex mutex;
    int sample_rate = 48000;
    int max_voices = 32;
    float master = 1.0f;
    float group_volume[sound_group_count] = {1.0f, 1.0f, 1.0f};
    glm::vec3 listener{0.0f};
    std::vector<Slot> slots;
    std::vector<AudioClip> retired;
    std::deque<std::string> started;
    std::uint64_t start_counter = 0;
    std::vector<float> scratch;
    float limiter_gain = 1.0f;      // gain applied to the last mixed frame
    float limiter_recovery = 0.0f;  // per-frame share of the way back to 1

    Slot* resolve(AudioSourceId s) {
        if (!s || s.index >= slots.size()) return nullptr;
        Slot& slot = slots[s.index];
        return slot.live && slot.generation == s.generation ? &slot : nullptr;
    }
    const Slot* resolve(AudioSourceId s) const { return const_cast<State*>(this)->resolve(s); }

    // Game thread only: drops clip references retired by the output thread.
    void collect() { retired.clear(); }

    void free_slot(Slot& slot) {
        slot.live = false;
        slot.playing = false;
        slot.generation = next_generation(slot.generation);
        if (retired.size() < retired.capacity()) {
            retired.push_back(std::move(slot.def.clip));
        } else {
            slot.def.clip.reset();  // only on the game thread: the output thread retires at most max_voices
        }
    }

    int playing_count() const {
        int n = 0;
        for (const Slot& s : slots) n += s.live && s.playing;
        return n;
    }

    // Makes room for one more playing source; false when no voice can be taken.
    bool take_voice(const Slot* for_slot) {
        if (for_slot && for_slot->playing) return true;  // restarting keeps its voice
        if (playing_count() < max_voices) return true;
        Slot* oldest = nullptr;
        for (Slot& s : slots) {
            if (s.live && s.playing && s.one_shot && (!oldest || s.started < oldest->started)) oldest = &s;
        }
        if (!oldest) return false;
        free_slot(*oldest);
        collect();
        return true;
    }

    void note_started(const Slot& slot) {
        if (started.size() >= started_history) started.pop_front();
        started.push_back(slot.def.clip ? slot.def.clip->name : std::string());
    }

    void start(Slot& slot) {
        slot.playing = true;
        slot.position = 0.0;
        slot.started = ++start_counter;
        slot.fresh = true;
        note_started(slot);
    }

    std::uint32_t new_slot() {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (!slots[i].live) return static_cast<std::uint32_t>(i);
        }
        slots.emplace_back();
        return static_cast<std::uint32_t>(slots.size() - 1);
    }

    float group_gain(SoundGroup g) const {
        const int i = static_cast<int>(g);
        return i >= 0 && i < sound_group_count ? group_volume[i] : 1.0f;
    }
    float gain_of(const Slot& slot) const {
        return slot.def.volume * distance_gain(slot.def) * group_gain(slot.def.group) * master;
    }

    float distance_gain(const SourceDef& d) const {
        if (!d.spatial) return 1.0f;
        float dist = glm::length(d.position - listener);
        if (dist <= d.min_distance) return 1.0f;
        if (dist >= d.max_distance) return 0.0f;
        return 1.0f - (dist - d.min_distance) / (d.max_distance - d.min_distance);
    }

    // Adds one source into `out` (interleaved stereo, `frames` frames).
    void mix_slot(Slot& slot, float* out, std::size_t frames) {
        const AudioClipData& clip = *slot.def.clip;
        const std::int64_t length = clip.frames();
        if (length <= 0) {
            finish(slot);
            return;
        }
        if (clip.samples.empty()) {  // a silent clip: only the play head moves
            const double step = static_cast<double>(clip.sample_rate) / sample_rate * slot.def.pitch;
            slot.position += step * static_cast<double>(frames);
            const double end = static_cast<double>(length);
            if (slot.position >= end) {
                if (slot.def.loop) {
                    slot.position = std::fmod(slot.position, end);
                } else {
                    finish(slot);
                }
            }
            return;
        }
        const float target = gain_of(slot);
        const float target_left = target, target_right = target;
        if (slot.fresh) {
            slot.gain_left = target_left;
            slot.gain_right = target_right;
            slot.fresh = false;
        }
        const float step_left = (target_left - slot.gain_left) / static_cast<float>(frames);
        const float step_right = (target_right - slot.gain_right) / static_cast<float>(frames);
        float gl = slot.gain_left, gr = slot.gain_right;
        const double step = static_cast<double>(clip.sample_rate) / sample_rate * slot.def.pitch;
        const float* data = clip.samples.data();
        const bool stereo = clip.channels == 2;
        const double end = static_cast<double>(length);
        double pos = slot.position;
        bool finished = false;
        for (std::size_t f = 0; f < frames; ++f) {
            if (pos >= end) {
                if (!slot.def.loop) {
                    finished = true;
                    break;
                }
                pos = std::fmod(pos, end);
            }
            const auto i0 = static_cast<std::int64_t>(pos);
            const float frac = static_cast<float>(pos - static_cast<double>(i0));
            std::int64_t i1 = i0 + 1;
            bool has_next = true;
            if (i1 >= length) {
                if (slot.def.loop) {
                    i1 = 0;
                } else {
                    has_next = false;
                }
            }
            float left, right;
            if (stereo) {
                float a = data[i0 * 2], b = has_next ? data[i1 * 2] : 0.0f;
                left = a + (b - a) * frac;
                a = data[i0 * 2 + 1];
                b = has_next ? data[i1 * 2 + 1] : 0.0f;
                right = a + (b - a) * frac;
            } else {
                float a = data[i0], b = has_next ? data[i1] : 0.0f;
                left = right = a + (b - a) * frac;
            }
            gl += step_left;
            gr += step_right;
            out[2 * f] += left * gl;
            out[2 * f + 1] += right * gr;
            pos += step;
        }
        slot.gain_left = target_left;
        slot.gain_right = target_right;
        slot.position = pos;
        if (finished) finish(slot);
    }

    void finish(Slot& slot) {
        slot.playing = false;
        slot.position = 0.0;
        if (slot.one_shot) free_slot(slot);
    }

    void mix_float(float* out, std::size_t frames) {
        std::fill(out, out + frames * 2, 0.0f);
        bool audible = false;
        for (Slot& slot : slots) {
            if (slot.live && slot.playing && slot.def.clip) {
                audible = audible || !slot.def.clip->samples.empty();
                mix_slot(slot, out, frames);
            }
        }
        // Silence at full gain stays silence at full gain: the null output's silent clips cost
        // no limiter pass.
        if (audible || limiter_gain != 1.0f) limit(out, frames);
    }

    void limit(float* out, std::size_t frames) {
        float gain = limiter_gain;
        for (std::size_t f = 0; f < frames; ++f) {
            float& left = out[f * 2];
            float& right = out[f * 2 + 1];
            const float peak = std::max(std::abs(left), std::abs(right));
            const float allowed = peak > limiter_ceiling ? limiter_ceiling / peak : 1.0f;
            gain = std::min(allowed, gain + (1.0f - gain) * limiter_recovery);
            // the clamp only catches the last bit of rounding in ceiling / peak * sample
            left = std::clamp(left * gain, -limiter_ceiling, limiter_ceiling);
            right = std::clamp(right * gain, -limiter_ceiling, limiter_ceiling);
        }
        limiter_gain = gain;
    }
};

namespace {

SourceDef sanitised(SourceDef d) {
    d.volume = std::isfinite(d.volume) ? std::clamp(d.volume, 0.0f, 1.0f) : 0.0f;
    d.pitch = std::isfinite(d.pitch) ? std::clamp(d.pitch, 0.05f, 8.0f) : 1.0f;
    d.min_distance = std::isfinite(d.min_distance) ? std::max(d.min_distance, 0.0f) : 1.0f;
    d.max_distance =
        std::isfinite(d.max_distance) ? std::max(d.max_distance, d.min_distance + 1e-3f) : 500.0f;
    const int g = static_cast<int>(d.group);
    if (g < 0 || g >= sound_group_count) d.group = SoundGroup::effects;
    return d;
}

}  // namespace

Mixer::Mixer(const MixerDef& def) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.sample_rate = def.sample_rate;
    if (def.sample_rate < 8000 || def.sample_rate > 192000) {
        log_warning("Mixer: sample rate " + std::to_string(def.sample_rate) +
                    " is outside 8000..192000; using 48000");
        s.sample_rate = 48000;
    }
    s.max_voices = std::clamp(def.max_voices, 1, 256);
    if (s.max_voices != def.max_voices) {
        log_warning("Mixer: max_voices " + std::to_string(def.max_voices) + " clamped to " +
                    std::to_string(s.max_voices));
    }
    s.retired.reserve(static_cast<std::size_t>(s.max_voices));
    s.scratch.resize(scratch_frames * 2);
    s.limiter_recovery = 1.0f - std::exp(-1.0f / (limiter_release * static_cast<float>(s.sample_rate)));
}

Mixer::~Mixer() = default;

int Mixer::sample_rate() const {
    return state_->sample_rate;
}
int Mixer::max_voices() const {
    return state_->max_voices;
}

AudioSourceId Mixer::create_source(const SourceDef& def) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.collect();
    std::uint32_t i = s.new_slot();
    State::Slot& slot = s.slots[i];
    slot.live = true;
    slot.one_shot = false;
    slot.playing = false;
    slot.position = 0.0;
    slot.def = sanitised(def);
    return {i, slot.generation};
}

void Mixer::destroy_source(AudioSourceId source) {
    std::lock_guard lock(state_->mutex);
    if (State::Slot* slot = state_->resolve(source)) {
        state_->free_slot(*slot);
        state_->collect();
    }
}

bool Mixer::valid(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    return state_->resolve(source) != nullptr;
}

int Mixer::source_count() const {
    std::lock_guard lock(state_->mutex);
    int n = 0;
    for (const auto& slot : state_->slots) n += slot.live;
    return n;
}

int Mixer::voices_in_use() const {
    std::lock_guard lock(state_->mutex);
    return state_->playing_count();
}

void Mixer::set_clip(AudioSourceId source, AudioClip clip) {
    std::lock_guard lock(state_->mutex);
    state_->collect();
    if (State::Slot* slot = state_->resolve(source)) {
        slot->playing = false;
        slot->position = 0.0;
        slot->def.clip = std::move(clip);
    }
}

AudioClip Mixer::clip(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot ? slot->def.clip : nullptr;
}

#define DEADEYE_SOURCE_SETTER(name, type, field)               \
    void Mixer::set_##name(AudioSourceId source, type value) { \
        std::lock_guard lock(state_->mutex);                   \
        if (State::Slot* slot = state_->resolve(source)) {     \
            SourceDef d = slot->def;                           \
            d.field = value;                                   \
            slot->def = sanitised(std::move(d));               \
        }                                                      \
    }

DEADEYE_SOURCE_SETTER(volume, float, volume)
DEADEYE_SOURCE_SETTER(pitch, float, pitch)
DEADEYE_SOURCE_SETTER(loop, bool, loop)
DEADEYE_SOURCE_SETTER(spatial, bool, spatial)
DEADEYE_SOURCE_SETTER(position, glm::vec3, position)
DEADEYE_SOURCE_SETTER(group, SoundGroup, group)
#undef DEADEYE_SOURCE_SETTER

SoundGroup Mixer::group(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot ? slot->def.group : SoundGroup::effects;
}

float Mixer::volume(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot ? slot->def.volume : 0.0f;
}

float Mixer::pitch(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot ? slot->def.pitch : 1.0f;
}

bool Mixer::loop(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot && slot->def.loop;
}

void Mixer::set_distance_range(AudioSourceId source, float min_distance, float max_distance) {
    std::lock_guard lock(state_->mutex);
    if (State::Slot* slot = state_->resolve(source)) {
        SourceDef d = slot->def;
        d.min_distance = min_distance;
        d.max_distance = max_distance;
        slot->def = sanitised(std::move(d));
    }
}

void Mixer::play(AudioSourceId source) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.collect();
    State::Slot* slot = s.resolve(source);
    if (!slot) return;
    if (!slot->def.clip) {
        slot->playing = false;
        return;
    }
    if (!s.take_voice(slot)) {
        log_warning("Mixer::play: all " + std::to_string(s.max_voices) + " voices are busy; \"" +
                    slot->def.clip->name + "\" does not play");
        return;
    }
    s.start(*slot);
}

void Mixer::stop(AudioSourceId source) {
    std::lock_guard lock(state_->mutex);
    if (State::Slot* slot = state_->resolve(source)) {
        slot->playing = false;
        slot->position = 0.0;
        if (slot->one_shot) {
            state_->free_slot(*slot);
            state_->collect();
        }
    }
}

bool Mixer::is_playing(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot && slot->playing;
}

double Mixer::playback_position(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    if (!slot || !slot->playing || !slot->def.clip) return 0.0;
    return slot->position / slot->def.clip->sample_rate;
}

void Mixer::set_playback_position(AudioSourceId source, double seconds) {
    std::lock_guard lock(state_->mutex);
    State::Slot* slot = state_->resolve(source);
    if (!slot || !slot->def.clip || !std::isfinite(seconds)) return;
    const double frames = static_cast<double>(slot->def.clip->frames());
    slot->position = std::clamp(seconds * slot->def.clip->sample_rate, 0.0, std::max(frames - 1.0, 0.0));
}

AudioSourceId Mixer::play_one_shot(AudioClip clip, float volume, std::optional<glm::vec3> position,
                                   SoundGroup group) {
    if (!clip) return {};
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.collect();
    if (!s.take_voice(nullptr)) return {};
    std::uint32_t i = s.new_slot();
    State::Slot& slot = s.slots[i];
    SourceDef d;
    d.clip = std::move(clip);
    d.volume = volume;
    d.spatial = position.has_value();
    d.position = position.value_or(glm::vec3(0.0f));
    d.group = group;
    slot.def = sanitised(std::move(d));
    slot.live = true;
    slot.one_shot = true;
    s.start(slot);
    return {i, slot.generation};
}

void Mixer::set_master_volume(float volume) {
    std::lock_guard lock(state_->mutex);
    state_->master = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float Mixer::master_volume() const {
    std::lock_guard lock(state_->mutex);
    return state_->master;
}

void Mixer::set_group_volume(SoundGroup group, float volume) {
    const int i = static_cast<int>(group);
    if (i < 0 || i >= sound_group_count) return;
    std::lock_guard lock(state_->mutex);
    state_->group_volume[i] = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 0.0f;
}

float Mixer::group_volume(SoundGroup group) const {
    std::lock_guard lock(state_->mutex);
    return state_->group_gain(group);
}

void Mixer::stop_group(SoundGroup group) {
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    for (State::Slot& slot : s.slots) {
        if (!slot.live || slot.def.group != group) continue;
        slot.playing = false;
        slot.position = 0.0;
        if (slot.one_shot) s.free_slot(slot);
    }
    s.collect();
}

float Mixer::effective_volume(AudioSourceId source) const {
    std::lock_guard lock(state_->mutex);
    const State::Slot* slot = state_->resolve(source);
    return slot && slot->playing ? state_->gain_of(*slot) : 0.0f;
}

void Mixer::set_listener_position(glm::vec3 position) {
    std::lock_guard lock(state_->mutex);
    state_->listener = position;
}

std::vector<std::string> Mixer::take_started_clips() {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> names(state_->started.begin(), state_->started.end());
    state_->started.clear();
    return names;
}

void Mixer::mix(std::span<float> out) {
    std::lock_guard lock(state_->mutex);
    const std::size_t frames = out.size() / 2;
    // Chunks keep every ramp and scratch bound to a known size.
    for (std::size_t done = 0; done < frames; done += scratch_frames) {
        const std::size_t n = std::min(scratch_frames, frames - done);
        state_->mix_float(out.data() + done * 2, n);
    }
    if (out.size() % 2) out.back() = 0.0f;
}

void Mixer::mix(std::span<std::int16_t> out) {
    std::lock_guard lock(state_->mutex);
    const std::size_t frames = out.size() / 2;
    float* scratch = state_->scratch.data();
    for (std::size_t done = 0; done < frames; done += scratch_frames) {
        const std::size_t n = std::min(scratch_frames, frames - done);
        state_->mix_float(scratch, n);
        for (std::size_t i = 0; i < n * 2; ++i) {
            out[done * 2 + i] = static_cast<std::int16_t>(std::lround(scratch[i] * 32767.0f));
        }
    }
    if (out.size() % 2) out.back() = 0;
}

}  // namespace engine
