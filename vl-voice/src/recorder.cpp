#include "vl-voice/src/recorder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

namespace vl {

namespace {

using Block = std::vector<float>;

// The data callback of each sample format: only a conversion to floats and a send,
// since it runs on the audio library's thread.
std::optional<DataCallback> callback_for(SampleFormat format, const Sender<Block>& blocks) {
    switch (format) {
    case SampleFormat::f32:
        return DataCallback{std::function<void(std::span<const float>)>(
            [tx = blocks](std::span<const float> s) { (void)tx.send(Block(s.begin(), s.end())); })};
    case SampleFormat::i16:
        return DataCallback{std::function<void(std::span<const std::int16_t>)>([tx = blocks](std::span<const std::int16_t> s) {
            Block b;
            b.reserve(s.size());
            for (std::int16_t v : s) b.push_back(sample_to_float(v));
            (void)tx.send(std::move(b));
        })};
    case SampleFormat::u16:
        return DataCallback{std::function<void(std::span<const std::uint16_t>)>([tx = blocks](std::span<const std::uint16_t> s) {
            Block b;
            b.reserve(s.size());
            for (std::uint16_t v : s) b.push_back(sample_to_float(v));
            (void)tx.send(std::move(b));
        })};
    case SampleFormat::other:
        break;
    }
    return std::nullopt;
}

void report(const Sender<ReadyReport>& ready, std::string error) { (void)ready.send(ReadyReport{std::move(error)}); }

}  // namespace

void capture_microphone(std::shared_ptr<AudioHost> host, AudioSink sink, Sender<ReadyReport> ready,
                        Receiver<StopCapture> control, CaptureOptions options) {
    std::unique_ptr<AudioDevice> device = host ? host->default_input_device() : nullptr;
    if (!device) return report(ready, "microphone_missing");
    const std::optional<StreamConfig> config = device->default_input_config();
    // Without a sample rate the resampler would never move on: no usable configuration.
    if (!config || config->sample_rate == 0) return report(ready, "microphone_open_failed");

    auto [block_tx, block_rx] = make_channel<Block>();
    std::optional<DataCallback> callback = callback_for(config->format, block_tx);
    // From here the callback holds the only sender, so the channel closes when the
    // stream drops it.
    block_tx.reset();
    if (!callback) return report(ready, "microphone_open_failed");
    std::unique_ptr<AudioStream> stream = device->build_input_stream(*config, std::move(*callback), [] {});
    callback.reset();
    if (!stream) return report(ready, "microphone_open_failed");
    if (!stream->play()) {
        stream.reset();
        return report(ready, "microphone_start_failed");
    }
    report(ready, {});
    ready.reset();

    AudioConverter converter = AudioConverter::for_device(config->sample_rate, config->channels);
    std::vector<std::int16_t> pcm;
    pcm.reserve(2 * kChunkSamples);

    for (;;) {
        Block block;
        const RecvStatus got = block_rx.recv_for(block, options.block_wait);
        if (got == RecvStatus::item) {
            convert_audio_block(converter, block, pcm);
            chunk_samples(sink, pcm, false);
        } else if (got == RecvStatus::closed) {
            // The device's stream ended under us: what was pushed stands, nothing more.
            stream.reset();
            return;
        }
        StopCapture stop;
        const RecvStatus control_state = control.try_recv(stop);
        // A control channel whose sender went away without a message counts as a stop.
        if (control_state != RecvStatus::empty) break;
    }

    // No callback runs after the release, so the queue below is all there is.
    stream.reset();
    Block block;
    while (block_rx.try_recv(block) == RecvStatus::item) convert_audio_block(converter, block, pcm);
    chunk_samples(sink, pcm, true);
}

std::variant<Recorder, std::string> start_microphone(std::shared_ptr<AudioHost> host, AudioSink sink,
                                                     CaptureOptions options,
                                                     std::optional<std::chrono::milliseconds> ready_limit) {
    auto [ready_tx, ready_rx] = make_channel<ReadyReport>();
    auto [control_tx, control_rx] = make_channel<StopCapture>();
    std::thread thread(capture_microphone, std::move(host), std::move(sink), std::move(ready_tx),
                       std::move(control_rx), options);
    std::optional<ReadyReport> got;
    if (ready_limit) {
        ReadyReport report;
        const RecvStatus status = ready_rx.recv_for(report, *ready_limit);
        if (status == RecvStatus::empty) {
            // Without its control sender the thread stops at its first look at the
            // channel; the reaper keeps the join off the caller.
            control_tx.reset();
            ready_rx.reset();
            std::thread([t = std::move(thread)]() mutable { t.join(); }).detach();
            return std::string("microphone_open_failed");
        }
        if (status == RecvStatus::item) got = std::move(report);
    } else {
        got = ready_rx.recv();
    }
    if (!got || !got->error.empty()) {
        thread.join();  // a failed opening ends the thread right after its report
        return got ? got->error : std::string("microphone_open_failed");
    }
    return Recorder{MicrophoneRecorder{std::move(control_tx), std::move(thread)}};
}

std::optional<std::string> voice_fixture_path() {
    const char* path = std::getenv("VL_VOICE_FIXTURE");
    if (path == nullptr || *path == '\0') return std::nullopt;
    return std::string(path);
}

std::optional<std::string> read_fixture_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return data;
}

Recorder start_fixture(AudioSink sink, std::string data, std::chrono::milliseconds pace) {
    auto stop = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([sink = std::move(sink), data = std::move(data), stop, pace]() mutable {
        feed_fixture(std::move(sink), data, *stop, pace);
    });
    return Recorder{FixtureRecorder{std::move(stop), std::move(thread)}};
}

void stop_microphone(MicrophoneRecorder microphone) {
    (void)microphone.control_tx.send(StopCapture{});
    if (microphone.thread.joinable()) microphone.thread.join();
}

void stop_recorder(Recorder recorder) {
    if (auto* mic = std::get_if<MicrophoneRecorder>(&recorder)) {
        stop_microphone(std::move(*mic));
        return;
    }
    auto& fixture = std::get<FixtureRecorder>(recorder);
    fixture.stop->store(true);
    if (fixture.thread.joinable()) fixture.thread.join();
}

}  // namespace vl
