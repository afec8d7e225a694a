// velmora-cli transcribe: one dictation session from a fixture file (raw PCM16 LE mono
// 24 kHz, replayed at real-time pace) through the speech session, printing what comes
// back. Against the services named by --api (device key from VL_API_KEY), or by default
// against an in-process stand-in.
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "cli.h"
#include "vl-net/src/stt.h"
#include "vl-voice/src/recorder.h"
#ifndef _WIN32
#include "vl-net/fake/fake_services.h"
#endif

namespace {

int transcribe(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    const auto fixture = vl::cli::take_option(args, "--fixture");
    const auto api_host = vl::cli::take_host(args, "--api");
    const auto ca = vl::cli::take_option(args, "--ca");
    const auto realtime = vl::cli::take_option(args, "--realtime");
    const std::string language = vl::cli::take_option(args, "--language").value_or("auto");
    long pace_ms = 100;
    if (auto p = vl::cli::take_option(args, "--pace")) {
        try {
            pace_ms = std::stol(*p);
        } catch (const std::exception&) {
            pace_ms = -1;
        }
        if (pace_ms < 0) {
            std::cerr << "transcribe: bad --pace '" << *p << "'\n";
            return 2;
        }
    }
    if (!fixture || !args.empty()) {
        std::cerr << "transcribe: expected --fixture FILE\n";
        return 2;
    }
    std::optional<std::string> audio = vl::read_fixture_file(*fixture);
    if (!audio) {
        std::cerr << "transcribe: fixture_missing\n";
        return 1;
    }

    vl::NetConfig config;
    std::string device_key;
#ifndef _WIN32
    std::unique_ptr<vl::fake::FakeServices> stand_in;
#endif
    if (api_host) {
        config.endpoints.api_host = *api_host;
        if (ca) config.trust.ca_file = *ca;
        const char* key = std::getenv("VL_API_KEY");
        device_key = key ? key : "";
    } else {
#ifndef _WIN32
        stand_in = std::make_unique<vl::fake::FakeServices>();
        device_key = "transcribe-cli";
        stand_in->api().add_device_key(device_key);
        config = stand_in->net_config();
        std::cout << "stand-in " << stand_in->server().base_url() << std::endl;
#else
        std::cerr << "transcribe: --api HOST is needed here\n";
        return 2;
#endif
    }
    if (realtime) config.endpoints.realtime_host = *realtime;

    auto [chunk_tx, chunk_rx] = vl::make_channel<vl::AudioChunk>();
    auto [voice_tx, voice_rx] = vl::make_channel<vl::VoiceMsg>();
    vl::SttRequest request;
    request.speech_url = config.endpoints.speech_url();
    request.device_key = device_key;
    request.language = language;
    request.audio_rx = std::move(chunk_rx);
    request.voice_tx = voice_tx;
    request.session_id = 1;
    request.api = std::make_shared<vl::ApiClient>(config);
    request.outside_url = vl::outside_realtime_url(config.endpoints.realtime_host);
    request.trust = config.trust;
    std::thread session(vl::run_stt_session, std::move(request));

    vl::Recorder recorder = vl::start_fixture(vl::AudioSink{std::move(chunk_tx), voice_tx, 1}, std::move(*audio),
                                              std::chrono::milliseconds(pace_ms));
    voice_tx.reset();

    int status = 1;
    bool done = false;
    while (!done) {
        std::optional<vl::VoiceMsg> m = voice_rx.recv();
        if (!m) break;
        switch (m->kind) {
        case vl::VoiceMsgKind::stream_ready: std::cout << "ready " << m->text << std::endl; break;
        case vl::VoiceMsgKind::partial: std::cout << "partial " << m->text << std::endl; break;
        case vl::VoiceMsgKind::committing: std::cout << "committing" << std::endl; break;
        case vl::VoiceMsgKind::retry: std::cout << "retry " << m->text << std::endl; break;
        case vl::VoiceMsgKind::final:
            std::cout << "final " << m->text << std::endl;
            status = 0;
            done = true;
            break;
        case vl::VoiceMsgKind::error:
            std::cout << "error " << m->text << std::endl;
            done = true;
            break;
        default: break;  // levels
        }
    }
    vl::stop_recorder(std::move(recorder));
    session.join();
    return status;
}

}  // namespace

VL_CLI_COMMAND("transcribe",
               "transcribe --fixture FILE [--api HOST] [--ca FILE] [--realtime HOST] [--language L] [--pace MS]  "
               "one speech session from raw 24 kHz PCM16 (key from VL_API_KEY; default: a built-in stand-in)",
               transcribe);
