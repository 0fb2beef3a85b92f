// The scene side of sound: audio sources on objects, the system that owns the mixer and output,
// the temporary one-shot object, and scene-file registration.
//
// A source's mixer source lives as long as the component: made when the component is created
// (or on first use, when the system came later), freed in on_destroy. The fields are plain
// members that behaviours write directly, so the system copies them to the mixer once a frame
// after the destructions (and play() does at once, so a clip set just before play() is the one
// heard). Mixer setters take its lock; a handful of sources a frame costs nothing to speak of.
//
// Sound runs in real time: the null output advances by the frame's unscaled time, so a paused
// game (time scale 0) keeps its music going, as a device would. The one-shot object's lifetime
// is in game seconds, as every timed destruction is.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/audio/audio.h"
#include "engine/content/content.h"
#include "engine/core/log.h"

namespace engine {

namespace {

bool warned_no_system = false;

void warn_no_system(const char* function, const Object& object) {
    if (warned_no_system) return;
    warned_no_system = true;
    log_warning(std::string(function) + ": the world has no AudioSystem; '" + object.name() +
                "' stays silent");
}

}  // namespace

// ---- AudioSource --------------------------------------------------------------------------------

AudioSystem* AudioSource::system() const {
    return world().get_system<AudioSystem>();
}

bool AudioSource::sync() {
    AudioSystem* s = system();
    if (!s) return false;
    Mixer& m = s->mixer();
    if (!m.valid(id_)) {
        id_ = m.create_source();
        loaded_clip_.clear();
        clip_data_ = nullptr;
        s->add(*this);
    }
    if (clip.name != loaded_clip_) {
        clip_data_ = clip ? s->clips().get(clip.name) : nullptr;
        m.set_clip(id_, clip_data_);
        loaded_clip_ = clip.name;
    }
    m.set_volume(id_, volume);
    m.set_pitch(id_, pitch);
    m.set_loop(id_, loop);
    m.set_spatial(id_, spatial);
    m.set_distance_range(id_, min_distance, max_distance);
    m.set_group(id_, group);
    if (spatial) m.set_position(id_, object().position());
    return true;
}

void AudioSource::on_create() {
    if (!sync()) warn_no_system("AudioSource::on_create", object());
}

void AudioSource::on_enable() {
    if (play_on_awake && clip) play();
}

void AudioSource::on_disable() {
    stop();
}

void AudioSource::on_destroy() {
    if (AudioSystem* s = system()) {
        s->mixer().destroy_source(id_);
        s->remove(*this);
    }
    id_ = {};
}

void AudioSource::play() {
    if (!sync()) {
        warn_no_system("AudioSource::play", object());
        return;
    }
    system()->mixer().play(id_);
}

void AudioSource::stop() {
    if (AudioSystem* s = system()) s->mixer().stop(id_);
}

bool AudioSource::is_playing() const {
    AudioSystem* s = system();
    return s && s->mixer().is_playing(id_);
}

void AudioSource::play_one_shot(const ClipRef& other, float volume_scale) {
    AudioSystem* s = system();
    if (!s) {
        warn_no_system("AudioSource::play_one_shot", object());
        return;
    }
    if (!other) return;
    AudioClip data = s->clips().get(other.name);
    if (!data) return;
    std::optional<glm::vec3> at;
    if (spatial) at = object().position();
    s->mixer().play_one_shot(std::move(data), volume * volume_scale, at, group);
}

double AudioSource::time() const {
    AudioSystem* s = system();
    return s ? s->mixer().playback_position(id_) : 0.0;
}

double AudioSource::clip_length() const {
    AudioSystem* s = system();
    if (!s || !clip) return 0.0;
    AudioClip data = s->clips().get(clip.name);
    return data ? data->length() : 0.0;
}

// ---- AudioSystem --------------------------------------------------------------------------------

namespace {
AudioOutputDef output_def(const AudioSystemDef& def) {
    AudioOutputDef out = def.output;
    if (!def.open_device) out.null_output = true;
    return out;
}
}  // namespace

AudioSystem::AudioSystem(const AudioSystemDef& def)
    : mixer_(def.mixer),
      output_(AudioOutput::open(mixer_, output_def(def))),
      clips_(
          def.sound_folder, mixer_.sample_rate(),
          ClipLibraryDef{def.clip_cache_folder, !def.synthesise_for_null_output && !output_.has_device()}) {}

AudioSystem::~AudioSystem() = default;

void AudioSystem::open_device(const AudioOutputDef& def) {
    AudioOutputDef d = def;
    d.null_output = false;
    output_ = AudioOutput::open(mixer_, d);
    if (output_.has_device() && clips_.silent()) {
        // Someone listens now: sources pick up audible clips when their clip is next set.
        clips_.make_audible();
        for (const Ref<AudioSource>& s : sources_) {
            AudioSource* source = s.get();
            if (!source) continue;
            const bool playing = source->is_playing();
            source->loaded_clip_.clear();
            source->sync();
            if (playing) mixer_.play(source->id_);
        }
    }
}

void AudioSystem::add(AudioSource& source) {
    Ref<AudioSource> ref(&source);
    if (std::find(sources_.begin(), sources_.end(), ref) == sources_.end()) sources_.push_back(ref);
}

void AudioSystem::remove(AudioSource& source) {
    std::erase(sources_, Ref<AudioSource>(&source));
}

void AudioSystem::end_frame(World& world) {
    Object* camera = listener_.get();
    if (!camera || !camera->active_in_hierarchy() || !camera->compare_tag("MainCamera")) {
        camera = world.find_with_tag("MainCamera");
        listener_ = Ref<Object>(camera);
    }
    if (camera) mixer_.set_listener_position(camera->position());

    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    for (const Ref<AudioSource>& r : sources_)
        if (AudioSource* s = r.get(); s && s->is_active_and_enabled()) s->sync();

    output_.update(world.time().unscaled_delta_time);
}

// ---- one-shot objects ---------------------------------------------------------------------------

Object* play_clip_at_point(World& world, const ClipRef& clip, glm::vec3 position, float volume,
                           bool spatial) {
    if (!clip) return nullptr;
    AudioSystem* system = world.get_system<AudioSystem>();
    if (!system) {
        log_warning("play_clip_at_point: the world has no AudioSystem; \"" + clip.name + "\" not played");
        return nullptr;
    }
    AudioClip data = system->clips().get(clip.name);
    if (!data) return nullptr;
    Object& object = world.create_object_deferred("one shot audio");
    object.set_position(position);
    AudioSource& source = object.add_component<AudioSource>();
    source.clip = clip;
    source.volume = volume;
    source.loop = false;
    source.spatial = spatial;
    source.play_on_awake = true;
    world.finish_construction(object);  // creates the mixer source and plays
    world.destroy(object, static_cast<float>(data->length()));
    return &object;
}

// ---- registration -------------------------------------------------------------------------------

void register_audio_types() {
    TypeBuilder<AudioSource>("AudioSource")
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnAwake", &AudioSource::play_on_awake)
        .field("spatial", &AudioSource::spatial)
        .field("minDistance", &AudioSource::min_distance)
        .field("maxDistance", &AudioSource::max_distance)
        .message("Play", &AudioSource::play)
        .message("Stop", &AudioSource::stop);
    FieldRegistry::get()
        .fields("AudioSource")
        .push_back(make_field(
            "group", "a sound group",
            [](Component& c, const nlohmann::json& j, LoadContext& ctx, const std::string& path) {
                static const char* const names[] = {"effects", "music", "interface"};
                std::string name;
                if (detail::read_string(j, name))
                    for (int i = 0; i < sound_group_count; ++i)
                        if (name == names[i]) {
                            static_cast<AudioSource&>(c).group = static_cast<SoundGroup>(i);
                            return true;
                        }
                ctx.error(path, "expected \"effects\", \"music\" or \"interface\", got " + j.dump());
                return false;
            }));
}

void register_audio_assets(ContentLibrary& library, const std::string& folder) {
    AudioClipLibrary recipes(folder);
    std::vector<std::string> names = recipes.recipe_names();
    library.add_assets(ClipKind::kind, names);
    library.add_checker([folder, names] {
        std::vector<ContentError> errors;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name + ".json";
            std::string problems;
            if (load_recipe(path, 48000, &problems)) continue;
            // One error a problem line; each starts with the file's path, given separately here.
            std::size_t start = 0;
            while (start < problems.size()) {
                std::size_t end = problems.find('\n', start);
                if (end == std::string::npos) end = problems.size();
                std::string line = problems.substr(start, end - start);
                if (line.rfind(path + ": ", 0) == 0) line.erase(0, path.size() + 2);
                if (!line.empty()) errors.push_back({"sounds/" + name + ".json", "", line});
                start = end + 1;
            }
        }
        return errors;
    });
}

}  // namespace engine
