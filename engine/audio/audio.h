// Sound: clips synthesised from short JSON recipes (content/sounds/<name>.json), sources that
// play them, and a mixer that sums the playing sources into stereo. Output goes to an SDL2
// audio device on its callback thread, or to a null output that advances by time. The scene
// side (AudioSource, AudioSystem, play_clip_at_point) is at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <glm/vec3.hpp>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/content.h"
#include "engine/core/core.h"

namespace engine {

// ---- Clips ------------------------------------------------------------------------------

/// Immutable sample data. Shared by every source that plays it.
struct AudioClipData {
    std::string name;
    int sample_rate = 48000;     ///< frames per second
    int channels = 1;            ///< 1 (mono) or 2 (stereo, interleaved left, right)
    std::vector<float> samples;  ///< in [-1, 1]
    bool made_to_loop = false;   ///< rendered so its end joins its start without a seam
    /// Length of a silent clip (no samples: nothing was synthesised for the null output).
    std::int64_t silent_frames = 0;

    std::int64_t frames() const {
        if (samples.empty()) return silent_frames;
        return channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0;
    }
    /// Length in seconds.
    double length() const { return sample_rate > 0 ? static_cast<double>(frames()) / sample_rate : 0.0; }
};
using AudioClip = std::shared_ptr<const AudioClipData>;

/// Wraps samples as a clip; channels outside 1..2 or a non-positive rate give null and an error line.
AudioClip make_clip(std::string name, int sample_rate, int channels, std::vector<float> samples);

/// Synthesises a recipe given as JSON text at `sample_rate` (8000..192000). On a problem
/// returns null, logs every problem found as "<file_label>: <json path>: <what>", and stores
/// the same lines in `*error` when given. The clip is named after the file's stem.
AudioClip synthesise_recipe(std::string_view json_text, std::string_view file_label, int sample_rate = 48000,
                            std::string* error = nullptr);
/// Checks a recipe like synthesise_recipe but renders nothing: a silent clip of the recipe's
/// length, channels and loop flag (for the null output, where nobody listens).
AudioClip describe_recipe(std::string_view json_text, std::string_view file_label, int sample_rate = 48000,
                          std::string* error = nullptr);
/// Reads a recipe file's text; false (logged, the line in `*error` when given) when it cannot.
bool read_recipe_file(const std::string& path, std::string& text, std::string* error = nullptr);
/// Reads and synthesises a recipe file; the same error handling.
AudioClip load_recipe(const std::string& path, int sample_rate = 48000, std::string* error = nullptr);

/// Writes a clip as a 16-bit PCM WAV file (for listening to recipes). False and an error line on failure.
bool save_wav(const AudioClipData& clip, const std::string& path);

/// "sounds" in ContentLibrary::default_root(), the folder the scene files come from.
std::string default_sound_folder();

/// How a clip library makes its clips.
struct ClipLibraryDef {
    /// Synthesised clips are kept here between runs, keyed by recipe text and rate, and read back
    /// instead of synthesised; a damaged or outdated file is made anew. Empty: no cache.
    std::filesystem::path cache_folder;
    /// Clips carry their length only, nothing is synthesised (the null output).
    bool silent = false;
};

/// Clips by name from a folder of recipes, synthesised on first use and kept.
class AudioClipLibrary {
public:
    explicit AudioClipLibrary(std::string folder = default_sound_folder(), int sample_rate = 48000,
                              ClipLibraryDef def = {});

    /// The clip of "<folder>/<name>.json". Null when missing or broken: the problem is logged
    /// once and later requests return null quietly.
    AudioClip get(std::string_view name);
    /// Stems of the recipe files in the folder, sorted.
    std::vector<std::string> recipe_names() const;
    const std::string& folder() const { return folder_; }
    int sample_rate() const { return sample_rate_; }
    bool silent() const { return def_.silent; }
    /// Silent off: clips from now on are synthesised (the silent ones made so far are dropped).
    void make_audible();

private:
    std::string folder_;
    int sample_rate_;
    ClipLibraryDef def_;
    std::vector<std::pair<std::string, AudioClip>> cache_;
};

// ---- Mixer ------------------------------------------------------------------------------

/// Generation-checked handle of a mixer source; reads invalid once the source is destroyed
/// (a one-shot is destroyed by the mixer when it ends).
struct AudioSourceId {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;  ///< 0 is never issued
    explicit operator bool() const { return generation != 0; }
    bool operator==(const AudioSourceId&) const = default;
};

/// The kind of sound a source makes, so a whole kind can be turned down or stopped at once (a
/// paused game ducks its music and stops its effects, and its buttons still click).
enum class SoundGroup : int { effects, music, interface };
inline constexpr int sound_group_count = 3;

/// How a source plays.
struct SourceDef {
    AudioClip clip;               ///< nothing plays without one
    float volume = 1.0f;          ///< 0..1, clamped
    float pitch = 1.0f;           ///< playback speed factor, clamped to 0.05..8
    bool loop = false;            ///< start again at the end instead of stopping
    bool spatial = false;         ///< attenuate by distance to the listener
    glm::vec3 position{0.0f};     ///< world position, used when spatial
    float min_distance = 1.0f;    ///< full volume up to this distance
    float max_distance = 500.0f;  ///< silent from this distance; linear in between
    SoundGroup group = SoundGroup::effects;
};

struct MixerDef {
    int sample_rate = 48000;  ///< output frames per second; 44100 or 48000 (others 8000..192000 work too)
    int max_voices = 32;      ///< sources that may play at once, 1..256
};

/// The mixed output never exceeds this magnitude (about -1 dBFS): a peak limiter holds louder
/// sums at it, so no mix of clips clips.
inline constexpr float limiter_ceiling = 0.891f;

/// Sums playing sources into interleaved stereo, through the peak limiter. Every call is thread-safe: the
/// game thread changes sources while the output's thread calls `mix`.
///
/// Voice limit: at most `max_voices` sources play at once. Starting one more steals the voice
/// of the oldest playing one-shot (it is destroyed); when every voice is held by a source
/// that is not a one-shot, a new one-shot is dropped (null handle) and `play` leaves its source
/// stopped, with a warning.
class Mixer {
public:
    explicit Mixer(const MixerDef& def = {});
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sample_rate() const;
    int max_voices() const;

    AudioSourceId create_source(const SourceDef& def = {});
    /// Stops and removes the source; stale handles do nothing.
    void destroy_source(AudioSourceId source);
    bool valid(AudioSourceId source) const;
    /// Sources alive, one-shots included.
    int source_count() const;
    /// Sources playing now.
    int voices_in_use() const;

    /// Setting a clip stops the source. Setters on stale handles do nothing; getters return defaults.
    void set_clip(AudioSourceId source, AudioClip clip);
    AudioClip clip(AudioSourceId source) const;
    void set_volume(AudioSourceId source, float volume);
    float volume(AudioSourceId source) const;
    void set_pitch(AudioSourceId source, float pitch);
    float pitch(AudioSourceId source) const;
    void set_loop(AudioSourceId source, bool loop);
    bool loop(AudioSourceId source) const;
    void set_spatial(AudioSourceId source, bool spatial);
    void set_position(AudioSourceId source, glm::vec3 position);
    void set_distance_range(AudioSourceId source, float min_distance, float max_distance);
    void set_group(AudioSourceId source, SoundGroup group);
    SoundGroup group(AudioSourceId source) const;

    /// Plays the source's clip from the start (also when it is already playing).
    void play(AudioSourceId source);
    void stop(AudioSourceId source);
    bool is_playing(AudioSourceId source) const;
    /// Seconds into the clip; 0 when stopped or stale.
    double playback_position(AudioSourceId source) const;
    /// Moves the play head (seconds, clamped to the clip).
    void set_playback_position(AudioSourceId source, double seconds);

    /// Plays a clip once on a new source that the mixer destroys when the clip ends. A null
    /// clip plays nothing and gives a null handle. With a position, the sound is spatial.
    AudioSourceId play_one_shot(AudioClip clip, float volume = 1.0f,
                                std::optional<glm::vec3> position = std::nullopt,
                                SoundGroup group = SoundGroup::effects);

    /// 0..1, applied to everything.
    void set_master_volume(float volume);
    float master_volume() const;
    /// 0..1 (clamped), applied to every source of the group on top of its own volume; 1 at start.
    void set_group_volume(SoundGroup group, float volume);
    float group_volume(SoundGroup group) const;
    /// Stops every source of the group (one-shots end and are destroyed).
    void stop_group(SoundGroup group);
    /// The gain a source is mixed with now: its volume x distance x group x master; 0 when
    /// stopped or stale.
    float effective_volume(AudioSourceId source) const;
    /// Where spatial sources are heard from (usually the camera).
    void set_listener_position(glm::vec3 position);

    /// Names of the clips started since the last call, oldest first (at most the last 256).
    std::vector<std::string> take_started_clips();

    /// Fills interleaved stereo (left, right), out.size() / 2 frames, and advances every
    /// playing source. The sum is clamped to [-1, 1].
    void mix(std::span<float> out);
    /// Same as 16-bit integers.
    void mix(std::span<std::int16_t> out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// ---- Output -----------------------------------------------------------------------------

struct AudioOutputDef {
    bool null_output = false;  ///< skip the device entirely (headless runs)
    int buffer_frames = 1024;  ///< device buffer, frames; 256..8192, rounded to a power of two
};

/// Pulls audio from a mixer: from the SDL audio device's thread, or, on the null output,
/// during `update`. The mixer must outlive the output.
class AudioOutput {
public:
    /// Opens the default device at the mixer's rate in stereo float. A device that fails to
    /// open is not an error: an info line is logged and the null output is used.
    static AudioOutput open(Mixer& mixer, const AudioOutputDef& def = {});

    AudioOutput(AudioOutput&& other) noexcept;
    AudioOutput& operator=(AudioOutput&& other) noexcept;
    ~AudioOutput();  ///< closes the device

    /// True when a device pulls the audio.
    bool has_device() const;
    /// "sdl/<driver>" or "null".
    std::string backend() const;
    /// Once a frame. The null output mixes `seconds` of audio (so sources advance and
    /// one-shots end as they would on a device) and keeps its peak; a device does nothing.
    void update(double seconds);
    /// Pauses or resumes the device (the app went to the background). No effect on the null output.
    void set_paused(bool paused);
    /// Frames taken from the mixer so far.
    std::int64_t frames_pulled() const;
    /// Null output: the largest absolute sample of the last update; 0 on a device.
    float last_peak() const;

private:
    struct State;
    explicit AudioOutput(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// ---- Scene components -------------------------------------------------------------------

class AudioSystem;

/// A sound source on a scene object, played through the world's AudioSystem. Scene type
/// "AudioSource", fields "clip", "volume", "pitch", "loop", "playOnAwake", "spatial",
/// "minDistance", "maxDistance", "group" ("effects", "music" or "interface"). Fields may be changed at any
/// time: the system hands them to the mixer at the end of the frame, and play() does at once. A new clip
/// stops the source.
class AudioSource final : public Component {
public:
    ClipRef clip;         ///< recipe name in content/sounds; empty: silent
    float volume = 1.0f;  ///< 0..1
    float pitch = 1.0f;   ///< playback speed, 0.05..8
    bool loop = false;
    bool play_on_awake = true;               ///< play each time the component becomes active and enabled
    bool spatial = false;                    ///< attenuate by distance from the listener (the "MainCamera")
    float min_distance = 1.0f;               ///< full volume up to here, metres
    float max_distance = 500.0f;             ///< silent from here; linear in between
    SoundGroup group = SoundGroup::effects;  ///< its one-shots go in the same group

    /// Plays the clip from its start (also when playing).
    void play();
    void stop();
    bool is_playing() const;
    /// Plays `other` once over whatever this source plays, at volume x `volume_scale`, from
    /// this object's position when spatial. An empty or unknown clip plays nothing.
    void play_one_shot(const ClipRef& other, float volume_scale = 1.0f);
    /// Seconds into the clip; 0 when stopped.
    double time() const;
    /// Length of the current clip in seconds (0 without one).
    double clip_length() const;
    /// The mixer source (invalid without an AudioSystem).
    AudioSourceId mixer_source() const { return id_; }

private:
    friend class AudioSystem;
    void on_create() override;
    void on_enable() override;
    void on_disable() override;
    void on_destroy() override;
    AudioSystem* system() const;
    /// Hands the fields to the mixer; creates the mixer source when needed. False without a system.
    bool sync();

    AudioSourceId id_;
    std::string loaded_clip_;  // the clip name the mixer source holds
    AudioClip clip_data_;
};

struct AudioSystemDef {
    MixerDef mixer;
    bool open_device = false;  ///< the SDL device (the windowed game); false: the null output
    AudioOutputDef output;
    std::string sound_folder = default_sound_folder();
    /// Synthesised clips kept here between runs (see ClipLibraryDef); empty: no cache.
    std::filesystem::path clip_cache_folder;
    /// False: on the null output clips are silent and nothing is synthesised (headless runs);
    /// opening the device later makes them audible.
    bool synthesise_for_null_output = true;
};

/// Owns the mixer, the output and the clip library of a world, and at the end of every frame
/// hands the audio sources' fields and positions to the mixer, puts the listener at the object
/// tagged "MainCamera" (left where it was when there is none) and advances the null output by the
/// frame's real time. One per world; add it before loading scenes.
class AudioSystem final : public System {
public:
    explicit AudioSystem(const AudioSystemDef& def = {});
    ~AudioSystem() override;

    Mixer& mixer() { return mixer_; }
    AudioOutput& output() { return output_; }
    AudioClipLibrary& clips() { return clips_; }
    /// Switches to the SDL device; the null output stays when it cannot open (logged as info).
    void open_device(const AudioOutputDef& def = {});
    /// The object the listener follows, or null.
    Object* listener() const { return listener_.get(); }

    void end_frame(World& world) override;

private:
    friend class AudioSource;
    void add(AudioSource& source);
    void remove(AudioSource& source);

    Mixer mixer_;  // before output_: the output pulls from it until it closes
    AudioOutput output_;
    AudioClipLibrary clips_;
    std::vector<Ref<AudioSource>> sources_;
    Ref<Object> listener_;
};

/// A temporary object "one shot audio" at `position` whose audio source plays `clip` once at
/// `volume`, destroyed after the clip's length. Not spatial unless asked. Null, creating nothing,
/// for an empty clip, an unknown one (logged by the library) or a world without an AudioSystem.
Object* play_clip_at_point(World& world, const ClipRef& clip, glm::vec3 position, float volume = 1.0f,
                           bool spatial = false);

/// Registers "AudioSource" for scene files. Once per run.
void register_audio_types();
/// Makes the recipe names of `folder` known to `library` as clips, so scene files that name
/// another clip fail to load, and adds a checker that synthesises every recipe.
void register_audio_assets(ContentLibrary& library, const std::string& folder = default_sound_folder());

}  // namespace engine
