/*
 * Decodes WAV files into float samples in the device's format and mixes the playing ones in a
 * callback that SDL runs on its own thread. Open must succeed first, because Load converts to the
 * format it obtains. Play loads the clip outside the lock and then adds a voice under it; Mix
 * advances the voices and removes them. Voices point into clips_, which works because clips are
 * never erased and map elements do not move.
 */
#include "hosts/desktop/DesktopAudio.h"

#include <algorithm>
#include <cstring>

namespace vesmara {

DesktopAudio::~DesktopAudio() {
    // Closing the device stops the callback before the voices and clips it reads are destroyed.
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool DesktopAudio::Open(std::string& problem) {
    if (device_) return true;
    // The flag outlives a failed device open, so a retry does not raise SDL's reference count a
    // second time.
    if (!subsystem_) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            problem = std::string("no audio: ") + SDL_GetError();
            return false;
        }
        subsystem_ = true;
    }
    // An empty list is a definite answer (-1 would mean the driver cannot tell); opening the
    // default device then only fills standard error with the driver's own complaints.
    if (SDL_GetNumAudioDevices(0) == 0) {
        const char* driver = SDL_GetCurrentAudioDriver();
        problem = std::string("no audio device (the ") + (driver ? driver : "audio") +
                  " driver lists none)";
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    // In sample frames: 1024 at 48000 Hz is about 21 ms for each callback.
    want.samples = 1024;
    want.callback = &DesktopAudio::Mix;
    want.userdata = this;
    // Reserved now so that Play does not allocate while it holds the lock.
    voices_.reserve(MaxVoices);
    // Only the rate may differ from the request, so Mix can rely on 32-bit float and two channels.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &format_, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device_) {
        problem = std::string("no audio device: ") + SDL_GetError();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

const std::vector<float>* DesktopAudio::Load(const std::filesystem::path& file,
                                             std::string& problem) {
    const std::string key = file.string();
    if (auto found = clips_.find(key); found != clips_.end())
        return found->second.empty() ? nullptr : &found->second;
    std::vector<float>& clip = clips_[key];  // stays empty if the file does not decode
    SDL_AudioSpec wav{};
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(key.c_str(), &wav, &data, &length)) {
        problem = "sound " + key + " does not decode: " + SDL_GetError();
        return nullptr;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, format_.format,
                          format_.channels, format_.freq) < 0) {
        problem = "sound " + key + " cannot be converted for this device: " + SDL_GetError();
        SDL_FreeWAV(data);
        return nullptr;
    }
    // SDL converts in place and the data may grow on the way, by up to len_mult times.
    std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    std::memcpy(work.data(), data, length);
    SDL_FreeWAV(data);
    cvt.buf = work.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
        problem = "sound " + key + " cannot be converted for this device: " + SDL_GetError();
        return nullptr;
    }
    const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length;
    clip.resize(bytes / sizeof(float));
    std::memcpy(clip.data(), work.data(), clip.size() * sizeof(float));
    if (clip.empty()) {
        problem = "sound " + key + " holds no samples";
        return nullptr;
    }
    return &clip;
}

bool DesktopAudio::Play(const std::filesystem::path& wavFile, float volume, std::string& problem) {
    if (!device_) return false;
    const std::vector<float>* clip = Load(wavFile, problem);
    if (!clip) return false;
    const float v = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;  // NaN: silent
    SDL_LockAudioDevice(device_);
    // Voices are appended and keep their order, so the first is the oldest.
    if (voices_.size() >= MaxVoices) voices_.erase(voices_.begin());
    voices_.push_back({clip, 0, v});
    SDL_UnlockAudioDevice(device_);
    return true;
}

// On the audio thread: adds every voice's next samples and drops the voices that ended.
void DesktopAudio::Mix(void* self, Uint8* stream, int bytes) {
    auto& audio = *static_cast<DesktopAudio*>(self);
    float* out = reinterpret_cast<float*>(stream);
    const size_t count = static_cast<size_t>(bytes) / sizeof(float);
    // SDL does not clear the buffer, and the voices are added onto it.
    std::fill(out, out + count, 0.0f);
    for (Voice& voice : audio.voices_) {
        const std::vector<float>& s = *voice.samples;
        // Finished voices were erased by the previous call, so the subtraction cannot wrap. With
        // 500 samples left and 2048 wanted, this voice adds 500 and is then dropped.
        const size_t n = std::min(count, s.size() - voice.next);
        for (size_t i = 0; i < n; ++i) out[i] += s[voice.next + i] * voice.volume;
        voice.next += n;
    }
    // Clamped after the sum: two voices at 0.8 make 1.6, which becomes 1.0.
    for (size_t i = 0; i < count; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    std::erase_if(audio.voices_, [](const Voice& v) { return v.next >= v.samples->size(); });
}

}  // namespace vesmara
