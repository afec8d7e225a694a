#include <gtest/gtest.h>

#include "vl-voice/src/recorder.h"

namespace vl {
namespace {

// The system's capture either opens and stops cleanly or reports one of its codes;
// machines without a microphone (build machines, Wine) take the second road.
TEST(SystemAudioHost, OpensAndStopsOrReportsACode) {
    auto [ctx, crx] = make_channel<AudioChunk>();
    auto [vtx, vrx] = make_channel<VoiceMsg>();
    auto started = start_microphone(system_audio_host(), AudioSink{std::move(ctx), vtx, 1});
    if (auto* code = std::get_if<std::string>(&started)) {
        EXPECT_TRUE(*code == "microphone_missing" || *code == "microphone_open_failed" ||
                    *code == "microphone_start_failed")
            << *code;
    } else {
        stop_recorder(std::move(std::get<Recorder>(started)));
    }
    while (crx.recv()) {
    }  // the chunk channel closes either way
}

}  // namespace
}  // namespace vl
