// Off Windows there is no system capture here: the host has no input device, and the
// simulated device (sim_audio.h) stands in for tests and tools.
#ifndef _WIN32

#include "vl-voice/src/audio_host.h"

namespace vl {

namespace {

class NoAudioHost : public AudioHost {
public:
    std::unique_ptr<AudioDevice> default_input_device() override { return nullptr; }
};

}  // namespace

std::shared_ptr<AudioHost> system_audio_host() { return std::make_shared<NoAudioHost>(); }

}  // namespace vl

#endif
