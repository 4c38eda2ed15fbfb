// Audio: sources that play a clip (a resource path under "Sounds/"). The host plays them (the
// desktop through its audio device) or records them (headless); each source counts its plays.
#pragma once

#include <string>

#include "platform/binding.h"

namespace vesmara {

class AudioSource : public Component {
public:
    std::string clip;  // "Sounds/Alarm"
    float volume = 1.0f;
    bool playOnAwake = false;

    void Play();  // emits a "sound" event with the object's name and the clip
    void Stop() { playing_ = false; }
    bool IsPlaying() const { return playing_; }
    int PlayCount() const { return plays_; }

    void OnEnable() override;
    static void Describe(Binding<AudioSource>& b);

private:
    int plays_ = 0;
    bool playing_ = false;
};

}  // namespace vesmara
