#include "vl-voice/src/recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "vl-voice/src/sim_audio.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

struct Pipe {
    ChunkSender chunk_tx;
    ChunkReceiver chunk_rx;
    VoiceSender voice_tx;
    VoiceReceiver voice_rx;

    Pipe() {
        auto [c, cr] = make_channel<AudioChunk>();
        auto [v, vr] = make_channel<VoiceMsg>();
        chunk_tx = std::move(c);
        chunk_rx = std::move(cr);
        voice_tx = std::move(v);
        voice_rx = std::move(vr);
    }
    // The sink takes the only chunk sender.
    AudioSink sink(std::uint64_t id) { return AudioSink{std::move(chunk_tx), voice_tx, id}; }

    // Every chunk until the channel closes.
    std::vector<std::string> all_chunks() {
        std::vector<std::string> out;
        while (auto c = chunk_rx.recv()) out.push_back(std::move(*c));
        return out;
    }
};

std::size_t total_bytes(const std::vector<std::string>& chunks) {
    std::size_t n = 0;
    for (const auto& c : chunks) n += c.size();
    return n;
}

SimAudioScript tone(std::uint32_t rate, std::uint16_t channels, SampleFormat format, std::uint64_t frames) {
    SimAudioScript s;
    s.config = {channels, rate, format};
    s.block_frames = rate / 100;  // 10 ms blocks
    s.generator_frames = frames;
    s.generator = [rate](std::uint64_t f, std::uint16_t) {
        return 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * static_cast<double>(f) / rate));
    };
    return s;
}

TEST(Recorder, OpeningFailuresReportTheirCode) {
    struct Case {
        const char* name;
        SimAudioScript script;
        const char* code;
    };
    std::vector<Case> cases;
    {
        SimAudioScript s;
        s.has_device = false;
        cases.push_back({"no device", s, "microphone_missing"});
    }
    {
        SimAudioScript s;
        s.config_fails = true;
        cases.push_back({"not a capture endpoint", s, "microphone_open_failed"});
    }
    {
        SimAudioScript s;
        s.config.format = SampleFormat::other;
        cases.push_back({"unknown sample format", s, "microphone_open_failed"});
    }
    {
        // A rate of 0 would leave the resampler's position standing still forever.
        SimAudioScript s;
        s.config.sample_rate = 0;
        cases.push_back({"no sample rate", s, "microphone_open_failed"});
    }
    {
        SimAudioScript s;
        s.build_fails = true;
        cases.push_back({"stream not built", s, "microphone_open_failed"});
    }
    {
        SimAudioScript s;
        s.play_fails = true;
        cases.push_back({"stream not started", s, "microphone_start_failed"});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = std::make_shared<SimAudioHost>(c.script);
        Pipe pipe;
        auto started = start_microphone(host, pipe.sink(1));
        ASSERT_TRUE(std::holds_alternative<std::string>(started));
        EXPECT_EQ(std::get<std::string>(started), c.code);
        EXPECT_TRUE(pipe.all_chunks().empty());  // and the chunk channel is closed
        std::lock_guard lock(host->probe()->mutex);
        EXPECT_EQ(host->probe()->streams_built, host->probe()->streams_released);
    }
    EXPECT_EQ(std::get<std::string>(start_microphone(nullptr, AudioSink{})), "microphone_missing");
}

// A host whose driver answers only once the test opens it.
class LateHost : public AudioHost {
public:
    explicit LateHost(std::shared_ptr<SimAudioHost> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<AudioDevice> default_input_device() override {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
        return inner_->default_input_device();
    }
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }

private:
    std::shared_ptr<SimAudioHost> inner_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

TEST(Recorder, ReadinessWaitIsBoundedAndALateStreamIsReleased) {
    SimAudioScript s = tone(48000, 2, SampleFormat::f32, 48000 * 30);
    s.interval = 5ms;
    auto inner = std::make_shared<SimAudioHost>(s);
    auto late = std::make_shared<LateHost>(inner);
    Pipe pipe;
    const auto t0 = std::chrono::steady_clock::now();
    auto started = start_microphone(late, pipe.sink(7), {}, 40ms);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    ASSERT_TRUE(std::holds_alternative<std::string>(started));
    EXPECT_EQ(std::get<std::string>(started), "microphone_open_failed");
    late->open();
    // The late opening finds its control sender gone: it releases the stream and flushes
    // what it took, which closes the chunk channel.
    (void)pipe.all_chunks();
    std::lock_guard lock(inner->probe()->mutex);
    EXPECT_EQ(inner->probe()->streams_built, 1u);
    EXPECT_EQ(inner->probe()->streams_released, 1u);
}

TEST(Recorder, StopBeforeAnyBlockPushesNothing) {
    SimAudioScript s = tone(48000, 2, SampleFormat::f32, 0);
    auto host = std::make_shared<SimAudioHost>(s);
    Pipe pipe;
    auto started = start_microphone(host, pipe.sink(3));
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    stop_recorder(std::move(std::get<Recorder>(started)));
    EXPECT_TRUE(pipe.all_chunks().empty());
    VoiceMsg m;
    EXPECT_EQ(pipe.voice_rx.try_recv(m), RecvStatus::empty);
}

TEST(Recorder, DrainsAndFlushesOnStopForEveryFormat) {
    // 47000 frames of 48 kHz stereo give 23500 samples: 9 full chunks while capturing,
    // then the flush sends the shorter last one.
    for (SampleFormat format : {SampleFormat::f32, SampleFormat::i16, SampleFormat::u16}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto host = std::make_shared<SimAudioHost>(tone(48000, 2, format, 47000));
        Pipe pipe;
        auto started = start_microphone(host, pipe.sink(5));
        ASSERT_TRUE(std::holds_alternative<Recorder>(started));
        ASSERT_TRUE(host->probe()->wait_all_delivered(5s));
        stop_recorder(std::move(std::get<Recorder>(started)));
        const auto chunks = pipe.all_chunks();
        ASSERT_EQ(chunks.size(), 10u);
        for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].size(), 4800u);
        EXPECT_EQ(chunks.back().size(), 2u * 1900u);
        int levels = 0;
        VoiceMsg m;
        while (pipe.voice_rx.try_recv(m) == RecvStatus::item) {
            EXPECT_EQ(m.kind, VoiceMsgKind::level);
            EXPECT_EQ(m.id, 5u);
            EXPECT_NEAR(m.level, 0.5 / std::sqrt(2.0), 0.01);  // a sine of amplitude 0.5
            ++levels;
        }
        EXPECT_EQ(levels, 10);
        std::lock_guard lock(host->probe()->mutex);
        EXPECT_EQ(host->probe()->streams_released, 1u);
    }
}

TEST(Recorder, StopWhileBlocksAreStillQueued) {
    // The stream delivers a block every 2 ms; stopping mid-way must still flush all that
    // was delivered before the release, as whole samples, with only the last chunk short.
    SimAudioScript s = tone(24000, 1, SampleFormat::i16, 24000 * 5);
    s.block_frames = 480;
    s.interval = 2ms;
    auto host = std::make_shared<SimAudioHost>(s);
    Pipe pipe;
    auto started = start_microphone(host, pipe.sink(6));
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    ASSERT_TRUE(host->probe()->wait_blocks(12, 5s));
    stop_recorder(std::move(std::get<Recorder>(started)));
    std::uint64_t delivered = 0;
    {
        std::lock_guard lock(host->probe()->mutex);
        delivered = host->probe()->blocks_delivered;
    }
    const auto chunks = pipe.all_chunks();
    // At 24 kHz every delivered sample comes out once.
    EXPECT_EQ(total_bytes(chunks), 2u * delivered * 480);
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].size(), 4800u);
}

TEST(Recorder, DroppedCallbackEndsCaptureWithoutFlush) {
    // 3500 frames at 24 kHz: one full chunk, then 1099 samples left unflushed.
    SimAudioScript s = tone(24000, 1, SampleFormat::f32, 3500);
    s.block_frames = 500;
    s.drop_callback_at_end = true;
    s.report_errors = true;  // stream errors are discarded
    auto host = std::make_shared<SimAudioHost>(s);
    Pipe pipe;
    auto started = start_microphone(host, pipe.sink(7));
    ASSERT_TRUE(std::holds_alternative<Recorder>(started));
    // The capture thread ends by itself: the chunk channel closes before any stop.
    const auto chunks = pipe.all_chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 4800u);
    stop_recorder(std::move(std::get<Recorder>(started)));  // a stop after the end is harmless
}

TEST(Recorder, FixtureRecorderStopsWithinOneStep) {
    Pipe pipe;
    Recorder r = start_fixture(pipe.sink(8), std::string(4800 * 50, '\0'), 20ms);
    ASSERT_TRUE(pipe.chunk_rx.recv().has_value());
    const auto t0 = std::chrono::steady_clock::now();
    stop_recorder(std::move(r));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_LT(pipe.all_chunks().size(), 49u);
}

TEST(Recorder, FixtureFromTheEnvironment) {
    const std::string path = std::string(VL_BUILD_DIR) + "/vl-voice-fixture-test.raw";
    {
        std::ofstream out(path, std::ios::binary);
        out << std::string("\x01\x02\x03", 3);
    }
    EXPECT_EQ(read_fixture_file(path), std::optional<std::string>(std::string("\x01\x02\x03", 3)));
    std::remove(path.c_str());
    EXPECT_EQ(read_fixture_file(path), std::nullopt);
#ifndef _WIN32
    setenv("VL_VOICE_FIXTURE", "", 1);
    EXPECT_EQ(voice_fixture_path(), std::nullopt);
    setenv("VL_VOICE_FIXTURE", "a.raw", 1);
    EXPECT_EQ(voice_fixture_path(), std::optional<std::string>("a.raw"));
    unsetenv("VL_VOICE_FIXTURE");
    EXPECT_EQ(voice_fixture_path(), std::nullopt);
#endif
}

}  // namespace
}  // namespace vl
