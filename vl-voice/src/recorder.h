// The two audio sources of a recording behind one handle: the default microphone
// (a capture thread over an AudioHost) and a fixture file replayed at real-time pace.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "vl-core/src/channel.h"
#include "vl-voice/src/audio.h"
#include "vl-voice/src/audio_host.h"

namespace vl {

// The capture thread's one-shot readiness report: empty `error` means capturing.
struct ReadyReport {
    std::string error;  // "microphone_missing", "microphone_open_failed", "microphone_start_failed"
};

struct StopCapture {};

struct MicrophoneRecorder {
    Sender<StopCapture> control_tx;
    std::thread thread;
};

struct FixtureRecorder {
    std::shared_ptr<std::atomic<bool>> stop;
    std::thread thread;
};

using Recorder = std::variant<MicrophoneRecorder, FixtureRecorder>;

struct CaptureOptions {
    std::chrono::milliseconds block_wait{20};  // longest wait for one device block
};

// Body of the capture thread: opens the host's default input device, reports once on
// `ready`, then converts every block into 24 kHz PCM16 chunks pushed to `sink` until a
// stop message arrives (then releases the stream, drains the queued blocks and flushes)
// or the stream drops its callback (then ends at once without a flush).
void capture_microphone(std::shared_ptr<AudioHost> host, AudioSink sink, Sender<ReadyReport> ready,
                        Receiver<StopCapture> control, CaptureOptions options = {});

// Starts a capture thread and waits for its report: the recorder, or its error code.
// With `ready_limit`, a device that has not answered by then gives
// "microphone_open_failed": the thread's control sender is dropped (which stops it as
// soon as it gets that far, so a late opening releases its stream at once) and a
// detached reaper joins it, so the caller never waits on a hung driver.
std::variant<Recorder, std::string> start_microphone(std::shared_ptr<AudioHost> host, AudioSink sink,
                                                     CaptureOptions options = {},
                                                     std::optional<std::chrono::milliseconds> ready_limit = {});

// The file named by VL_VOICE_FIXTURE, replayed instead of the microphone; nullopt when
// the variable is unset or empty.
std::optional<std::string> voice_fixture_path();
// The whole file; nullopt when it cannot be read (the start then fails with
// "fixture_missing").
std::optional<std::string> read_fixture_file(const std::string& path);

// Starts the feeder thread of a fixture file's bytes.
Recorder start_fixture(AudioSink sink, std::string data,
                       std::chrono::milliseconds pace = std::chrono::milliseconds(100));

// Stops the source and waits for its thread: after it returns the last chunk has been
// pushed and the chunk channel is closed.
void stop_recorder(Recorder recorder);
void stop_microphone(MicrophoneRecorder microphone);

}  // namespace vl
