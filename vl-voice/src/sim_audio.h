// A simulated capture device for Linux and the tests: a scripted configuration, blocks
// of generated or given samples delivered on a stream thread of its own, failures at
// each step of opening, and a stream that ends by itself and drops its callback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "vl-voice/src/audio_host.h"

namespace vl {

struct SimAudioScript {
    bool has_device = true;
    bool config_fails = false;  // not a capture endpoint
    StreamConfig config{1, 24000, SampleFormat::f32};
    bool build_fails = false;
    bool play_fails = false;

    std::size_t block_frames = 480;                  // frames per callback (the last may be shorter)
    std::chrono::microseconds interval{0};           // pause after each block; 0: none
    // Value of one sample in -1..1 (converted to the config's format); when empty, the
    // interleaved `samples` are played instead.
    std::function<float(std::uint64_t frame, std::uint16_t channel)> generator;
    std::vector<float> samples;
    std::uint64_t generator_frames = 0;              // how many frames the generator yields
    bool drop_callback_at_end = false;               // the stream thread ends after the last block
    bool report_errors = false;                      // the error callback is called after every block

    // Raw PCM16 little-endian bytes as samples (an odd last byte is ignored).
    static std::vector<float> samples_from_pcm16(std::string_view bytes);
};

// What the simulated streams did, shared with the test.
struct SimAudioProbe {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t streams_built = 0;
    std::uint64_t blocks_delivered = 0;
    std::uint64_t streams_released = 0;
    bool all_delivered = false;  // the last stream has delivered its last block

    // Waits until every block of the current stream went out; false on time-out.
    bool wait_all_delivered(std::chrono::milliseconds timeout);
    // Waits until at least `n` blocks went out; false on time-out.
    bool wait_blocks(std::uint64_t n, std::chrono::milliseconds timeout);
};

class SimAudioHost : public AudioHost {
public:
    explicit SimAudioHost(SimAudioScript script);
    std::unique_ptr<AudioDevice> default_input_device() override;
    const std::shared_ptr<SimAudioProbe>& probe() const { return probe_; }

private:
    std::shared_ptr<const SimAudioScript> script_;
    std::shared_ptr<SimAudioProbe> probe_;
};

}  // namespace vl
