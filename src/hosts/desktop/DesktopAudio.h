// DesktopAudio: plays the guide's sounds (WAV clips from the resource store) on the computer's
// audio device through SDL, mixing plays that overlap.
//
// - Open once before the first play; without a device (a build machine, a virtual display)
//   Open says why in one line and every later Play does nothing.
// - Clips are decoded and converted to the device's format on their first play and kept.
// - The mixing runs on SDL's audio thread; Play only appends a voice under the device lock.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vesmara {

class DesktopAudio {
public:
    static constexpr size_t MaxVoices = 8;  // a play beyond these replaces the oldest

    DesktopAudio() = default;
    ~DesktopAudio();
    DesktopAudio(const DesktopAudio&) = delete;
    DesktopAudio& operator=(const DesktopAudio&) = delete;

    // False with a one-line reason when there is no audio device to play on.
    bool Open(std::string& problem);
    bool IsOpen() const { return device_ != 0; }
    const SDL_AudioSpec& DeviceFormat() const { return format_; }  // once open (32-bit float)
    // Starts the clip at `volume` (0..1). False with a one-line reason when the file does not
    // decode (reported once a file; later plays of it fail quietly) or nothing is open.
    bool Play(const std::filesystem::path& wavFile, float volume, std::string& problem);

private:
    struct Voice {
        const std::vector<float>* samples = nullptr;  // interleaved, the device's channels
        size_t next = 0;
        float volume = 1.0f;
    };
    static void Mix(void* self, Uint8* stream, int bytes);
    const std::vector<float>* Load(const std::filesystem::path& file, std::string& problem);

    SDL_AudioDeviceID device_ = 0;
    SDL_AudioSpec format_{};
    bool subsystem_ = false;
    std::map<std::string, std::vector<float>> clips_;  // by file; empty: did not decode
    std::vector<Voice> voices_;                        // touched under the device lock
};

}  // namespace vesmara
