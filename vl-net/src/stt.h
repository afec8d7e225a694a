// The realtime speech-to-text session: the session grant from the maker's API, the
// WebSocket to the transcription service, the events sent and read, the reading of the
// service's events against a small transcript state, the short failure codes, and the
// session thread that drives one recording through it with one retry.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vl-net/src/api.h"
#include "vl-net/src/net.h"
#include "vl-net/src/ws.h"
#include "vl-voice/src/voice_msg.h"

namespace vl {

// What the maker's API grants for one session; each text empty when the reply lacks it.
struct SessionGrant {
    std::string value;  // the client key: bearer token of the transcription socket
    std::string relay;  // WebSocket address of a relay; empty: the outside endpoint
    std::string model;  // transcription model named in the session configuration
};

// One per configured connection.
struct TranscriptState {
    std::string text;  // every followed delta, in arrival order
    std::optional<std::string> committed_item_id;
    std::optional<std::string> delta_item_id;  // pinned by the first delta
};

// One connection to the transcription service.
class SttSocket {
public:
    explicit SttSocket(std::unique_ptr<WsConnection> ws, std::chrono::milliseconds receive_timeout)
        : ws_(std::move(ws)), receive_timeout_(receive_timeout) {}

    WsConnection& connection() { return *ws_; }
    std::chrono::milliseconds receive_timeout() const { return receive_timeout_; }
    // The longest wait of one read. Reads wait on the reader thread's queue, so this
    // cannot fail.
    void set_receive_timeout(std::chrono::milliseconds t) { receive_timeout_ = t; }

private:
    std::unique_ptr<WsConnection> ws_;
    std::chrono::milliseconds receive_timeout_;
};

// Outcome of one read: a JSON value, nothing yet, or an error code.
struct SocketRead {
    enum class Kind : std::uint8_t { nothing, message, error };
    Kind kind = Kind::nothing;
    Json value;
    std::string code;
};

// Outcome of one service event: nothing, a partial or final transcript, or an error.
struct ServerEvent {
    enum class Kind : std::uint8_t { nothing, partial, final, error };
    Kind kind = Kind::nothing;
    std::string text;  // the transcript, or the error code
};

// The session request: "client_key_missing" without a key; the codes of post_json for
// transport failures; "gateway_http_401" for a refused key; "gateway:" + the service's
// error code or "gateway_http_" + the status for other refusals.
Outcome<SessionGrant> open_session(ApiClient& api, std::string_view speech_url, std::string_view device_key,
                                   std::string_view language, std::chrono::milliseconds timeout);

struct SttSocketOptions {
    TlsTrust trust;
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds io_timeout{10000};  // handshakes, sends, and reads until configured
};

// The connected socket, or "relay_unavailable" (bad URL or key, no address, TCP, TLS or
// WebSocket handshake) or "tls_unavailable".
Outcome<std::unique_ptr<SttSocket>> connect_stt_socket(std::string_view url, std::string_view client_key,
                                                       const SttSocketOptions& options);

Json session_update_event(std::string_view model, std::string_view language);
Json append_audio_event(std::string_view pcm_bytes);
Json commit_event();

// Empty on success, else "send_failed_" + the socket's code.
std::string send_text_frame(SttSocket& socket, const Json& event);

SocketRead next_socket_message(SttSocket& socket);

// The longest transcript a session takes, in bytes: far beyond what the longest
// recording yields, and a bound on what a misbehaving service can make the session hold,
// copy and post. A longer one ends the attempt with "transcript_too_long".
inline constexpr std::size_t max_transcript = 64 * 1024;

ServerEvent parse_server_event(TranscriptState& state, const Json& event);
// The same; without `copy_partial` a partial carries no text (the transcript is
// state.text), so that a flood of deltas costs no copy each.
ServerEvent read_server_event(TranscriptState& state, const Json& event, bool copy_partial);

// At most 60 characters, letters and digits with "_" for everything else.
std::string socket_error_code(const WsError& error);

bool is_retryable_error(std::string_view code);

// "wss://" + host + "/v1/realtime?intent=transcription".
std::string outside_realtime_url(std::string_view realtime_host);

// The limits of one session; shortened by tests.
struct SttLimits {
    using ms = std::chrono::milliseconds;
    ms session_request{10000};
    ms connect{10000};
    ms socket_io{10000};
    ms setup{20000};           // "session.updated" since the attempt started
    ms receive{20};            // each read once configured
    ms final_in_attempt{160000};
    ms final_after_commit{25000};
    std::size_t shortest_recording = 4800;  // bytes
    std::size_t replay_piece = 4800;        // bytes
};

// Everything the session thread owns.
struct SttRequest {
    std::string speech_url;
    std::string device_key;
    std::string language;
    ChunkReceiver audio_rx;
    VoiceSender voice_tx;
    std::uint64_t session_id = 0;

    std::shared_ptr<ApiClient> api;  // the shared client of the maker's API
    std::string outside_url;         // used when the grant names no relay
    TlsTrust trust;
    SttLimits limits;
};

// The session thread's body: posts stream_ready, partial, committing, final, retry and
// error events for `session_id` on `voice_tx`. Returns when the session has ended.
void run_stt_session(SttRequest request);

}  // namespace vl
