#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

// Design notes.
//
// The device is opened in stereo 32-bit float at the mixer's rate with no changes allowed,
// so SDL converts if the hardware wants something else and the mixer never needs to know.
// The callback runs on SDL's audio thread and only calls Mixer::mix, which takes the mixer's
// lock. The audio subsystem is initialised per output (SDL counts the calls), so opening audio
// does not depend on what the platform module has initialised.
//
// A machine without sound (a CI box, a phone with audio focus elsewhere) gets the null output:
// an info line, not an error, and nothing of the sound library's own on the console. The null output mixes on
// the game thread during update(), so sources advance, one-shots end and free their voices, and tests can
// look at the peak.

// The ALSA library reports every failed lookup of a device itself, on stderr: a dozen lines on a
// machine with no sound card, before SDL says "no device". SDL loads the library at run time;
// the same loaded copy is given a handler that drops those lines (the failure still comes back
// through SDL_GetError into our own info line). Without the library there is nothing to quiet.

extern "C" {
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt,
                                  ...);
static void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}
}

namespace engine {
namespace {

void quiet_alsa() {
#ifndef __EMSCRIPTEN__  // the browser's audio is not ALSA, and the page loads no libraries
    static const bool done = [] {
        // Kept loaded for good: the library keeps calling the handler while SDL uses it.
        void* library = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
        if (!library) return true;
        using SetHandler = int (*)(AlsaErrorHandler);
        if (auto set = reinterpret_cast<SetHandler>(::dlsym(library, "snd_lib_error_set_handler")))
            set(&drop_alsa_message);
        return true;
    }();
    (void)done;
#endif
}

}  // namespace

struct AudioOutput::State {
    Mixer* mixer = nullptr;
    SDL_AudioDeviceID device = 0;
    std::string driver;
    std::atomic<std::int64_t> frames{0};
    // Null output.
    double pending = 0.0;  // fractional frames carried between updates
    float peak = 0.0f;
    std::vector<float> buffer;

    ~State() {
        if (device) {
            SDL_CloseAudioDevice(device);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    static void callback(void* user, Uint8* stream, int bytes) {
        auto* self = static_cast<State*>(user);
        const std::size_t count = static_cast<std::size_t>(bytes) / sizeof(float);
        self->mixer->mix(std::span<float>(reinterpret_cast<float*>(stream), count));
        self->frames.fetch_add(static_cast<std::int64_t>(count / 2), std::memory_order_relaxed);
    }
};

AudioOutput::AudioOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioOutput::AudioOutput(AudioOutput&& other) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&& other) noexcept = default;
AudioOutput::~AudioOutput() = default;

AudioOutput AudioOutput::open(Mixer& mixer, const AudioOutputDef& def) {
    auto state = std::make_unique<State>();
    state->mixer = &mixer;
    const int frames =
        static_cast<int>(std::bit_ceil(static_cast<unsigned>(std::clamp(def.buffer_frames, 256, 8192))));
    state->buffer.resize(static_cast<std::size_t>(frames) * 2);
    if (def.null_output) return AudioOutput(std::move(state));

    quiet_alsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_info(std::string("AudioOutput::open: no audio (") + SDL_GetError() +
                 "); sound goes to the null output");
        return AudioOutput(std::move(state));
    }
    SDL_AudioSpec want{};
    want.freq = mixer.sample_rate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(frames);
    want.callback = &State::callback;
    want.userdata = state.get();
    SDL_AudioSpec got{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &got, 0);
    if (device == 0) {
        log_info(std::string("AudioOutput::open: no audio device (") + SDL_GetError() +
                 "); sound goes to the null output");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return AudioOutput(std::move(state));
    }
    state->device = device;
    const char* driver = SDL_GetCurrentAudioDriver();
    state->driver = driver ? driver : "unknown";
    SDL_PauseAudioDevice(device, 0);
    log_info("AudioOutput::open: " + state->driver + " at " + std::to_string(got.freq) + " Hz, " +
             std::to_string(got.samples) + " frames a buffer");
    return AudioOutput(std::move(state));
}

bool AudioOutput::has_device() const {
    return state_ && state_->device != 0;
}

std::string AudioOutput::backend() const {
    return has_device() ? "sdl/" + state_->driver : "null";
}

void AudioOutput::update(double seconds) {
    if (!state_ || state_->device || !(seconds > 0.0)) return;
    State& s = *state_;
    s.pending += std::min(seconds, 10.0) * s.mixer->sample_rate();
    auto frames = static_cast<std::int64_t>(s.pending);
    s.pending -= static_cast<double>(frames);
    s.peak = 0.0f;
    const std::int64_t chunk = static_cast<std::int64_t>(s.buffer.size() / 2);
    while (frames > 0) {
        const std::int64_t n = std::min(frames, chunk);
        std::span<float> out(s.buffer.data(), static_cast<std::size_t>(n * 2));
        s.mixer->mix(out);
        for (float v : out) s.peak = std::max(s.peak, std::abs(v));
        s.frames.fetch_add(n, std::memory_order_relaxed);
        frames -= n;
    }
}

void AudioOutput::set_paused(bool paused) {
    if (has_device()) SDL_PauseAudioDevice(state_->device, paused ? 1 : 0);
}

std::int64_t AudioOutput::frames_pulled() const {
    return state_ ? state_->frames.load(std::memory_order_relaxed) : 0;
}

float AudioOutput::last_peak() const {
    return state_ && !state_->device ? state_->peak : 0.0f;
}

}  // namespace engine
