// The few operations capture needs from the system's audio: the default input device,
// its default configuration, an input stream with a data callback, starting it and
// releasing it. Two backends: shared-mode WASAPI (Windows) and a simulated device
// (Linux and tests).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <variant>

namespace vl {

enum class SampleFormat : std::uint8_t { f32, i16, u16, other };

struct StreamConfig {
    std::uint16_t channels = 1;
    std::uint32_t sample_rate = 24000;
    SampleFormat format = SampleFormat::f32;
};

// Receives one block of interleaved samples in the device's format, on the backend's
// stream thread.
using DataCallback = std::variant<std::function<void(std::span<const float>)>,
                                  std::function<void(std::span<const std::int16_t>)>,
                                  std::function<void(std::span<const std::uint16_t>)>>;
using ErrorCallback = std::function<void()>;

// A built input stream. Destroying it releases it: after the destructor returns the
// data callback no longer runs and has been destroyed.
class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual bool play() = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Fails (nullopt) for a device that is not a capture endpoint.
    virtual std::optional<StreamConfig> default_input_config() = 0;
    // The stream with exactly the config's channel count and rate, the default buffer
    // size, and the callback of the config's format; null on failure.
    virtual std::unique_ptr<AudioStream> build_input_stream(const StreamConfig& config, DataCallback data,
                                                            ErrorCallback error) = 0;
};

class AudioHost {
public:
    virtual ~AudioHost() = default;
    // Null when there is no input device.
    virtual std::unique_ptr<AudioDevice> default_input_device() = 0;
};

// This platform's host: WASAPI on Windows; elsewhere a host without devices.
std::shared_ptr<AudioHost> system_audio_host();

}  // namespace vl
