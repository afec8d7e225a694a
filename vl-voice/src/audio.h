// The one audio format dictation knows: 16-bit signed little-endian PCM, mono, 24000
// samples per second, in chunks of at most 2400 samples (100 ms). Conversion from what a
// capture device delivers, the chunker with its level, and the fixture feeder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vl-voice/src/voice_msg.h"

namespace vl {

inline constexpr double kTargetRate = 24000.0;
inline constexpr std::size_t kChunkSamples = 2400;
inline constexpr std::size_t kChunkBytes = kChunkSamples * 2;

// Where a source pushes its audio: chunks to the speech session, levels to the voice
// loop. The only holder of the chunk sender, so dropping it ends the session's audio.
struct AudioSink {
    ChunkSender chunk_tx;
    VoiceSender voice_tx;
    std::uint64_t session_id = 0;
};

// Resampling state of one capture: mono samples at the device rate not yet consumed and
// the read position of the next output sample.
struct AudioConverter {
    std::vector<float> pending;
    double step = 1.0;       // device rate / 24000
    double position = 0.0;   // in samples from the start of `pending`
    std::uint64_t channels = 1;

    static AudioConverter for_device(std::uint32_t sample_rate, std::uint16_t channels);
};

// Appends to `out` the 24 kHz mono PCM16 samples that one block of interleaved float
// samples yields (box average above 24 kHz, linear interpolation at or below), keeping
// the unconsumed tail in the converter.
void convert_audio_block(AudioConverter& converter, std::span<const float> samples, std::vector<std::int16_t>& out);

// One float sample as PCM16: clamped to -1..1, times 32767, truncated; NaN gives 0.
std::int16_t to_pcm16(float value);

// Device samples as floats in -1..1.
inline float sample_to_float(std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }
inline float sample_to_float(std::uint16_t u) {
    return static_cast<float>(static_cast<std::int32_t>(u) - 32768) * (1.0f / 32768.0f);
}

// RMS of the samples divided by 32768; 0 for no samples.
float pcm_level(std::span<const std::int16_t> samples);

// The little-endian bytes of the samples.
std::string pcm_bytes(std::span<const std::int16_t> samples);

// Sends one chunk and one level message; failed sends are ignored.
void push_audio_chunk(const AudioSink& sink, std::string bytes, float level);

// Cuts chunks of at most 2400 samples off the front of `buffer` and pushes each with its
// level: only full chunks, or with `flush` everything.
void chunk_samples(const AudioSink& sink, std::vector<std::int16_t>& buffer, bool flush);

// Replays a raw fixture file (PCM16 LE mono 24 kHz, no header) at real-time pace: steps
// of at most 4800 bytes, one every `pace`, until the end or `stop`. The sink is dropped
// (closing the chunk channel) when this returns.
void feed_fixture(AudioSink sink, std::string_view data, const std::atomic<bool>& stop,
                  std::chrono::milliseconds pace = std::chrono::milliseconds(100));

// The level of a fixture step: its whole 16-bit samples (an odd last byte ignored).
float fixture_level(std::string_view bytes);

}  // namespace vl
