// The dictation controller and its recordings. One thread, the voice loop, owns the
// DictationState and handles one VoiceMsg at a time: hotkey edges, activity, the Caps
// Lock hold and recording limit timers, levels and the speech session's events. From
// them it starts and stops recordings, types the growing transcript into the field that
// had the focus (or keeps it as a voice note), and picks the closing notice.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vl-app/src/voice/voice_services.h"
#include "vl-net/src/stt.h"
#include "vl-voice/src/audio_host.h"
#include "vl-voice/src/recorder.h"
#include "vl-voice/src/voice_msg.h"

namespace vl {

inline constexpr std::uint32_t kActivityDictation = 0x1;

// The waits of dictation; tests shorten them.
struct VoiceLimits {
    std::chrono::milliseconds caps_hold{300};          // a Caps Lock press held this long starts
    std::chrono::milliseconds recording{120000};       // the longest recording
    std::chrono::milliseconds microphone_ready{5000};  // the longest wait for the microphone
    std::chrono::milliseconds fixture_pace{100};       // between fixture chunks
};

// Everything a recording needs besides the services.
struct VoiceSetup {
    std::filesystem::path data_dir;
    VoiceServices services;
    VoiceLimits limits;

    // The speech session: the shared client, the session address, the outside realtime
    // address and the trust roots.
    std::shared_ptr<ApiClient> api;
    std::string speech_url;
    std::string outside_url;
    TlsTrust trust;
    SttLimits stt_limits;

    std::shared_ptr<AudioHost> audio_host;  // null: this platform's
    // The fixture file replacing the microphone. Unset: VL_VOICE_FIXTURE.
    std::function<std::optional<std::string>()> fixture_path;
    // Starts a speech session thread. Unset: run_stt_session on a detached thread.
    std::function<void(SttRequest)> start_session;
};

enum class PendingAction : std::uint8_t { dictation = 0, note = 1, none = 2 };

struct Recording {
    std::optional<Recorder> recorder;  // none once stopped (Finishing)
    std::string typed;                 // the flattened transcript as far as typed
    std::string heard;                 // the latest flattened transcript
    std::chrono::steady_clock::time_point started;
    std::uint64_t session_id = 0;
    sys::Hwnd target_window = 0;
    sys::Hwnd focus_window = 0;
    bool note = false;
    bool paused = false;
    std::string stored_key;  // the protected device key this recording read
};

struct DictationState {
    VoiceSetup setup;
    VoiceSender voice_tx;
    VoiceReceiver voice_rx;
    std::optional<Recording> recording;
    std::uint64_t caps_press = 0;
    PendingAction caps_pending = PendingAction::none;
    std::uint64_t last_id = 0;  // press and session ids both take the next value
};

// A state with a fresh voice channel (its own sender keeps the loop alive).
DictationState make_dictation_state(VoiceSetup setup);

// The loop: handles every message until every sender has gone.
void run_voice_loop(DictationState state);
void handle_voice_msg(DictationState& state, VoiceMsg msg);

// The timers' bodies: sleep, send, end; a failed send is ignored.
void caps_hold_timer(VoiceSender tx, std::uint64_t press_id, std::chrono::milliseconds wait);
void recording_limit_timer(VoiceSender tx, std::uint64_t recording_id, std::chrono::milliseconds wait);

// The recording's operations.
void start_recording(DictationState& state, bool note);
void stop_recording(DictationState& state, std::string_view reason);
bool insert_partial_text(DictationState& state, std::string_view text);
void pause_insertion(DictationState& state, std::string_view reason);
void deliver_final_text(DictationState& state, std::string_view text);
bool save_partial_note(DictationState& state);
void finish_with_pill(DictationState& state, std::string_view kind, std::string_view key);
bool end_session(DictationState& state);
void play_cue(const VoiceSetup& setup, std::string_view cue);
void voice_log(const VoiceSetup& setup, std::string_view text);

// The foreground window and its thread's focus, read through the system layer.
FocusPair capture_focus();

// The wave file of a cue under a sound scheme; nullopt when the scheme is silent.
std::optional<std::filesystem::path> cue_file(const VoiceServices& services, std::string_view scheme,
                                              std::string_view cue);

// The level as "pill-level" carries it: the double that prints as the float's shortest
// decimal form; nullopt (JSON null) when not finite.
std::optional<double> pill_level_value(float level);

// The notice of a session error that no note rule caught: the text key and its kind
// ("gateway_http_401" is handled apart).
struct ErrorNotice {
    std::string_view kind;
    std::string_view key;
};
ErrorNotice error_notice(std::string_view code);

// The code as logged: only ASCII letters, digits, ':' and '_' kept.
std::string loggable_code(std::string_view code);

}  // namespace vl
