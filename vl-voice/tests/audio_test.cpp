#include "vl-voice/src/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace vl {
namespace {

std::vector<std::int16_t> convert(AudioConverter& c, std::vector<float> block) {
    std::vector<std::int16_t> out;
    convert_audio_block(c, block, out);
    return out;
}

TEST(AudioConverter, ConversionTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint32_t rate;
        std::uint16_t channels;
        std::vector<float> block;
        std::vector<std::int16_t> out;
        std::size_t pending_after;
        double position_after;
    };
    const Case cases[] = {
        // Every input sample exactly once, scaled by 32767 and truncated.
        {"24k mono", 24000, 1, {0.1f, 0.2f, 0.3f}, {3276, 6553, 9830}, 1, 1.0},
        // Stereo down-mix to 0.375, 1, -2, 0; box windows [0,1] and [1,3].
        {"48k stereo", 48000, 2, {0.5f, 0.25f, 1, 1, -2, -2, 0, 0}, {22527, -10922}, 1, 1.0},
        // Outside -1..1 is clamped; NaN gives 0.
        {"clamping and NaN", 24000, 1, {nan, 1.5f, -7.0f, -1.0f}, {0, 32767, -32767, -32767}, 1, 1.0},
        // A channel count of 0 counts as 1.
        {"zero channels", 24000, 0, {0.5f, 0.5f}, {16383, 16383}, 1, 1.0},
        // A short last frame is averaged over its own count.
        {"short last frame", 24000, 2, {0.2f, 0.4f, 0.5f}, {9830, 16383}, 1, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioConverter conv = AudioConverter::for_device(c.rate, c.channels);
        EXPECT_EQ(convert(conv, c.block), c.out);
        EXPECT_EQ(conv.pending.size(), c.pending_after);
        EXPECT_DOUBLE_EQ(conv.position, c.position_after);
    }
}

TEST(AudioConverter, NextBlockContinuesWhereTheLastStopped) {
    AudioConverter c = AudioConverter::for_device(24000, 1);
    EXPECT_EQ(convert(c, {0.1f, 0.2f, 0.3f}), (std::vector<std::int16_t>{3276, 6553, 9830}));
    // The kept 0.3 is not output again; the new block starts with its first sample.
    EXPECT_EQ(convert(c, {0.4f, 0.5f}), (std::vector<std::int16_t>{13106, 16383}));
}

TEST(AudioConverter, At48kEveryWindowAfterTheFirstSpansThreeSamples) {
    // Mono samples 0, 1, 2, ... /1000: window means show which samples were taken.
    AudioConverter c = AudioConverter::for_device(48000, 1);
    std::vector<float> block;
    for (int i = 0; i < 9; ++i) block.push_back(static_cast<float>(i) / 1000.0f);
    const auto out = convert(c, block);
    ASSERT_EQ(out.size(), 4u);
    // [0,1] -> 0.5; [1,3] -> 2; [3,5] -> 4; [5,7] -> 6 (thousandths, times 32767).
    EXPECT_EQ(out[0], static_cast<std::int16_t>(0.0005f * 32767.0f));
    EXPECT_EQ(out[1], static_cast<std::int16_t>(0.002f * 32767.0f));
    EXPECT_EQ(out[2], static_cast<std::int16_t>(0.004f * 32767.0f));
    EXPECT_EQ(out[3], static_cast<std::int16_t>(0.006f * 32767.0f));
    // Across a block boundary the windows go on in the same rhythm.
    const auto more = convert(c, {0.009f, 0.010f});
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0], static_cast<std::int16_t>(0.008f * 32767.0f));
}

TEST(AudioConverter, At16kInterpolatesAndCopiesTheLastSample) {
    AudioConverter c = AudioConverter::for_device(16000, 1);
    // Positions 0, 2/3, 4/3, 2: the last lies in the final half sample and interpolates
    // against a copy of the last sample.
    const auto out = convert(c, {0.0f, 0.3f, 0.6f});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], to_pcm16(static_cast<float>(2.0 / 3.0) * 0.3f));
    EXPECT_EQ(out[2], to_pcm16(static_cast<float>(2.0 / 3.0 + 2.0 / 3.0 - 1.0) * (0.6f - 0.3f) + 0.3f));
    EXPECT_EQ(out[3], to_pcm16(0.6f));
    // A second of audio in blocks of odd sizes: 16000 samples in, 24000 out.
    AudioConverter d = AudioConverter::for_device(16000, 1);
    std::vector<std::int16_t> all;
    for (int b = 0; b < 100; ++b) {
        std::vector<float> block(b % 2 ? 151 : 169, 0.25f);
        convert_audio_block(d, block, all);
    }
    EXPECT_NEAR(static_cast<double>(all.size()), 16000.0 * 1.5, 2.0);
}

struct Collected {
    std::vector<std::string> chunks;
    std::vector<VoiceMsg> levels;
};

Collected drain(ChunkReceiver& chunks, VoiceReceiver& voice) {
    Collected c;
    std::string chunk;
    while (chunks.try_recv(chunk) == RecvStatus::item) c.chunks.push_back(chunk);
    VoiceMsg m;
    while (voice.try_recv(m) == RecvStatus::item) c.levels.push_back(m);
    return c;
}

TEST(ChunkSamples, OnlyFullChunksLeaveUnlessFlushed) {
    auto [ctx, crx] = make_channel<AudioChunk>();
    auto [vtx, vrx] = make_channel<VoiceMsg>();
    AudioSink sink{ctx, vtx, 42};

    std::vector<std::int16_t> buffer(2399, 100);
    chunk_samples(sink, buffer, false);
    EXPECT_TRUE(drain(crx, vrx).chunks.empty());
    EXPECT_EQ(buffer.size(), 2399u);

    buffer.push_back(100);  // exactly 2400
    chunk_samples(sink, buffer, false);
    auto got = drain(crx, vrx);
    ASSERT_EQ(got.chunks.size(), 1u);
    EXPECT_EQ(got.chunks[0].size(), 4800u);
    EXPECT_TRUE(buffer.empty());

    buffer.assign(2400 + 2400 + 7, -32767);
    chunk_samples(sink, buffer, true);
    got = drain(crx, vrx);
    ASSERT_EQ(got.chunks.size(), 3u);
    EXPECT_EQ(got.chunks[2].size(), 14u);
    ASSERT_EQ(got.levels.size(), 3u);
    for (const VoiceMsg& m : got.levels) {
        EXPECT_EQ(m.kind, VoiceMsgKind::level);
        EXPECT_EQ(m.id, 42u);
        EXPECT_FLOAT_EQ(m.level, 32767.0f / 32768.0f);
    }
    // Little-endian bytes.
    EXPECT_EQ(static_cast<unsigned char>(got.chunks[2][0]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(got.chunks[2][1]), 0x80);

    chunk_samples(sink, buffer, true);  // empty buffer: nothing even with flush
    EXPECT_TRUE(drain(crx, vrx).chunks.empty());
}

TEST(ChunkSamples, FailedSendsAreIgnored) {
    auto [ctx, crx] = make_channel<AudioChunk>();
    auto [vtx, vrx] = make_channel<VoiceMsg>();
    crx.reset();
    vrx.reset();
    AudioSink sink{ctx, vtx, 1};
    std::vector<std::int16_t> buffer(5000, 1);
    chunk_samples(sink, buffer, true);
    EXPECT_TRUE(buffer.empty());
}

TEST(FeedFixture, StepsOf4800BytesPacedThenTheChannelCloses) {
    auto [ctx, crx] = make_channel<AudioChunk>();
    auto [vtx, vrx] = make_channel<VoiceMsg>();
    std::string data(10000, '\0');
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) data[i + 1] = 0x10;  // samples of 4096
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    const auto pace = std::chrono::milliseconds(30);
    std::thread feeder([&, sink = AudioSink{std::move(ctx), vtx, 9}]() mutable {
        feed_fixture(std::move(sink), data, stop, pace);
    });
    std::vector<std::string> chunks;
    std::vector<std::chrono::steady_clock::time_point> at;
    while (auto c = crx.recv()) {
        chunks.push_back(*c);
        at.push_back(std::chrono::steady_clock::now());
    }
    feeder.join();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 4800u);
    EXPECT_EQ(chunks[1].size(), 4800u);
    EXPECT_EQ(chunks[2].size(), 400u);
    EXPECT_EQ(chunks[0] + chunks[1] + chunks[2], data);
    EXPECT_GE(at[1] - start, pace);
    EXPECT_GE(at[2] - start, 2 * pace);
    VoiceMsg m;
    int levels = 0;
    while (vrx.try_recv(m) == RecvStatus::item) {
        EXPECT_EQ(m.id, 9u);
        EXPECT_FLOAT_EQ(m.level, 4096.0f / 32768.0f);
        ++levels;
    }
    EXPECT_EQ(levels, 3);
}

TEST(FeedFixture, OddLengthAndStopFlag) {
    EXPECT_FLOAT_EQ(fixture_level(std::string("\x00\x40\x7f", 3)), 16384.0f / 32768.0f);
    EXPECT_EQ(fixture_level(std::string("\x7f", 1)), 0.0f);

    auto [ctx, crx] = make_channel<AudioChunk>();
    auto [vtx, vrx] = make_channel<VoiceMsg>();
    std::atomic<bool> stop{true};
    feed_fixture(AudioSink{std::move(ctx), vtx, 1}, std::string(9601, '\x01'), stop, std::chrono::milliseconds(1));
    EXPECT_EQ(crx.recv(), std::nullopt);  // stopped before the first step, and closed

    auto [ctx2, crx2] = make_channel<AudioChunk>();
    std::atomic<bool> go{false};
    feed_fixture(AudioSink{std::move(ctx2), vtx, 1}, std::string(9601, '\x01'), go, std::chrono::milliseconds(1));
    std::string all;
    while (auto c = crx2.recv()) all += *c;
    EXPECT_EQ(all.size(), 9601u);  // the odd last byte goes too
}

}  // namespace
}  // namespace vl
