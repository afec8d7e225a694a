#include "vl-voice/src/sim_audio.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace vl {

namespace {

std::int16_t to_i16(float v) {
    const float scaled = std::round(std::clamp(v, -1.0f, 1.0f) * 32768.0f);
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

class SimStream : public AudioStream {
public:
    SimStream(std::shared_ptr<const SimAudioScript> script, std::shared_ptr<SimAudioProbe> probe,
              DataCallback data, ErrorCallback error)
        : script_(std::move(script)), probe_(std::move(probe)), data_(std::move(data)), error_(std::move(error)) {}

    ~SimStream() override {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        data_ = DataCallback{};
        error_ = nullptr;
        std::lock_guard lock(probe_->mutex);
        ++probe_->streams_released;
        probe_->changed.notify_all();
    }

    bool play() override {
        if (script_->play_fails) return false;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        return true;
    }

private:
    std::uint64_t total_frames() const {
        const auto ch = std::max<std::uint16_t>(1, script_->config.channels);
        return script_->generator ? script_->generator_frames : (script_->samples.size() + ch - 1) / ch;
    }

    // Interleaved floats of frames [first, first + count).
    void fill(std::uint64_t first, std::uint64_t count, std::vector<float>& block) const {
        const auto ch = std::max<std::uint16_t>(1, script_->config.channels);
        block.clear();
        if (script_->generator) {
            for (std::uint64_t f = first; f < first + count; ++f)
                for (std::uint16_t c = 0; c < ch; ++c) block.push_back(script_->generator(f, c));
        } else {
            const std::size_t begin = static_cast<std::size_t>(first * ch);
            const std::size_t end = std::min(script_->samples.size(), static_cast<std::size_t>((first + count) * ch));
            block.assign(script_->samples.begin() + static_cast<std::ptrdiff_t>(begin),
                         script_->samples.begin() + static_cast<std::ptrdiff_t>(end));
        }
    }

    void deliver(const std::vector<float>& block) {
        switch (script_->config.format) {
        case SampleFormat::f32:
            if (auto* f = std::get_if<0>(&data_); f && *f) (*f)(block);
            break;
        case SampleFormat::i16: {
            std::vector<std::int16_t> v;
            v.reserve(block.size());
            for (float s : block) v.push_back(to_i16(s));
            if (auto* f = std::get_if<1>(&data_); f && *f) (*f)(v);
            break;
        }
        case SampleFormat::u16: {
            std::vector<std::uint16_t> v;
            v.reserve(block.size());
            for (float s : block) v.push_back(static_cast<std::uint16_t>(to_i16(s) + 32768));
            if (auto* f = std::get_if<2>(&data_); f && *f) (*f)(v);
            break;
        }
        case SampleFormat::other:
            break;
        }
    }

    void run() {
        const std::uint64_t total = total_frames();
        const std::uint64_t per_block = std::max<std::size_t>(1, script_->block_frames);
        std::vector<float> block;
        for (std::uint64_t at = 0; at < total;) {
            {
                std::lock_guard lock(mutex_);
                if (release_) return;
            }
            const std::uint64_t count = std::min(per_block, total - at);
            fill(at, count, block);
            deliver(block);
            if (script_->report_errors && error_) error_();
            at += count;
            {
                std::lock_guard lock(probe_->mutex);
                ++probe_->blocks_delivered;
                if (at >= total) probe_->all_delivered = true;
                probe_->changed.notify_all();
            }
            if (script_->interval.count() > 0) {
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, script_->interval, [&] { return release_; });
            }
        }
        if (total == 0) {
            std::lock_guard lock(probe_->mutex);
            probe_->all_delivered = true;
            probe_->changed.notify_all();
        }
        if (script_->drop_callback_at_end) {
            // The device went away: the stream thread ends and its callback with it.
            data_ = DataCallback{};
            error_ = nullptr;
        }
    }

    std::shared_ptr<const SimAudioScript> script_;
    std::shared_ptr<SimAudioProbe> probe_;
    DataCallback data_;
    ErrorCallback error_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool release_ = false;
    std::thread thread_;
};

class SimDevice : public AudioDevice {
public:
    SimDevice(std::shared_ptr<const SimAudioScript> script, std::shared_ptr<SimAudioProbe> probe)
        : script_(std::move(script)), probe_(std::move(probe)) {}

    std::optional<StreamConfig> default_input_config() override {
        if (script_->config_fails) return std::nullopt;
        return script_->config;
    }

    std::unique_ptr<AudioStream> build_input_stream(const StreamConfig& config, DataCallback data,
                                                    ErrorCallback error) override {
        if (script_->build_fails || config.channels != script_->config.channels ||
            config.sample_rate != script_->config.sample_rate || config.format != script_->config.format)
            return nullptr;
        {
            std::lock_guard lock(probe_->mutex);
            ++probe_->streams_built;
            probe_->all_delivered = false;
        }
        return std::make_unique<SimStream>(script_, probe_, std::move(data), std::move(error));
    }

private:
    std::shared_ptr<const SimAudioScript> script_;
    std::shared_ptr<SimAudioProbe> probe_;
};

}  // namespace

std::vector<float> SimAudioScript::samples_from_pcm16(std::string_view bytes) {
    std::vector<float> out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        const auto hi = static_cast<unsigned char>(bytes[i + 1]);
        out.push_back(static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)))) /
                      32768.0f);
    }
    return out;
}

bool SimAudioProbe::wait_all_delivered(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return all_delivered; });
}

bool SimAudioProbe::wait_blocks(std::uint64_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return blocks_delivered >= n; });
}

SimAudioHost::SimAudioHost(SimAudioScript script)
    : script_(std::make_shared<const SimAudioScript>(std::move(script))), probe_(std::make_shared<SimAudioProbe>()) {}

std::unique_ptr<AudioDevice> SimAudioHost::default_input_device() {
    if (!script_->has_device) return nullptr;
    return std::make_unique<SimDevice>(script_, probe_);
}

}  // namespace vl
