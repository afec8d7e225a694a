#include "vl-voice/src/audio.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vl {

AudioConverter AudioConverter::for_device(std::uint32_t sample_rate, std::uint16_t channels) {
    AudioConverter c;
    c.step = static_cast<double>(sample_rate) / kTargetRate;
    c.position = 0.0;
    c.channels = std::max<std::uint64_t>(1, channels);
    return c;
}

std::int16_t to_pcm16(float value) {
    if (std::isnan(value)) return 0;
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    return static_cast<std::int16_t>(clamped * 32767.0f);  // truncates toward zero
}

void convert_audio_block(AudioConverter& c, std::span<const float> samples, std::vector<std::int16_t>& out) {
    const std::size_t ch = static_cast<std::size_t>(std::max<std::uint64_t>(1, c.channels));
    // Down-mix; a short last frame is averaged over its own count.
    c.pending.reserve(c.pending.size() + (samples.size() + ch - 1) / ch);
    for (std::size_t i = 0; i < samples.size(); i += ch) {
        const std::size_t n = std::min(ch, samples.size() - i);
        float sum = 0.0f;
        for (std::size_t k = 0; k < n; ++k) sum += samples[i + k];
        c.pending.push_back(sum / static_cast<float>(n));
    }

    const std::size_t len = c.pending.size();
    const double flen = static_cast<double>(len);
    const double half = std::max(c.step * 0.5, 0.5);
    double pos = c.position;
    while (flen > pos + half) {
        float value = 0.0f;
        if (c.step > 1.0) {
            const auto first = static_cast<std::size_t>(std::floor(std::max(pos - half, 0.0)));
            const auto last = std::min(static_cast<std::size_t>(std::floor(pos + half)), len - 1);
            float sum = 0.0f;
            for (std::size_t k = first; k <= last; ++k) sum += c.pending[k];
            value = sum / static_cast<float>(last - first + 1);
        } else {
            const auto i = static_cast<std::size_t>(std::floor(pos));
            const float a = c.pending[i];
            const float b = i + 1 < len ? c.pending[i + 1] : a;
            const auto frac = static_cast<float>(pos - static_cast<double>(i));
            value = frac * (b - a) + a;
        }
        out.push_back(to_pcm16(value));
        pos += c.step;
    }
    c.position = pos;

    // Keep what the next output windows still need; the carried fraction continues the
    // next block exactly where this one stopped.
    const auto drop = static_cast<std::size_t>(std::floor(std::max(pos - half, 0.0)));
    if (drop == 0) return;
    if (drop >= len) {
        c.pending.clear();
    } else {
        c.pending.erase(c.pending.begin(), c.pending.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    c.position -= static_cast<double>(drop);
}

float pcm_level(std::span<const std::int16_t> samples) {
    if (samples.empty()) return 0.0f;
    double sum = 0.0;
    for (std::int16_t s : samples) sum += static_cast<double>(s) * static_cast<double>(s);
    return static_cast<float>(std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0);
}

std::string pcm_bytes(std::span<const std::int16_t> samples) {
    std::string bytes(samples.size() * 2, '\0');
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
    return bytes;
}

void push_audio_chunk(const AudioSink& sink, std::string bytes, float level) {
    (void)sink.chunk_tx.send(std::move(bytes));
    (void)sink.voice_tx.send(VoiceMsg::level_of(sink.session_id, level));
}

void chunk_samples(const AudioSink& sink, std::vector<std::int16_t>& buffer, bool flush) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t n = buffer.size() - start;
        if (n == 0 || (n < kChunkSamples && !flush)) break;
        const std::size_t take = std::min(n, kChunkSamples);
        const std::span<const std::int16_t> chunk(buffer.data() + start, take);
        push_audio_chunk(sink, pcm_bytes(chunk), pcm_level(chunk));
        start += take;
    }
    if (start > 0) buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
}

float fixture_level(std::string_view bytes) {
    const std::size_t count = bytes.size() / 2;
    if (count == 0) return 0.0f;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
        sum += static_cast<double>(s) * static_cast<double>(s);
    }
    return static_cast<float>(std::sqrt(sum / static_cast<double>(count)) / 32768.0);
}

void feed_fixture(AudioSink sink, std::string_view data, const std::atomic<bool>& stop,
                  std::chrono::milliseconds pace) {
    std::size_t at = 0;
    while (at < data.size()) {
        const std::string_view chunk = data.substr(at, kChunkBytes);
        if (stop.load()) break;
        push_audio_chunk(sink, std::string(chunk), fixture_level(chunk));
        std::this_thread::sleep_for(pace);
        at += chunk.size();
    }
}

}  // namespace vl
