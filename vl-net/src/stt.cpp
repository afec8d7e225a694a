#include "vl-net/src/stt.h"

#include "vl-core/src/base64.h"

namespace vl {

namespace {

const std::string& text_member(const Json& object, const char* key) {
    static const std::string empty;
    if (!object.is_object()) return empty;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return empty;
    return it->get_ref<const std::string&>();
}

// A header value must not carry control characters: a CR or LF would add headers.
bool valid_header_value(std::string_view value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 32 && u != '\t') || u == 127) return false;
    }
    return true;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

Outcome<SessionGrant> open_session(ApiClient& api, std::string_view speech_url, std::string_view device_key,
                                   std::string_view language, std::chrono::milliseconds timeout) {
    if (device_key.empty()) return ApiFailure{"client_key_missing"};
    std::string_view base = speech_url;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    std::string url(base);
    url += "/session";

    Json body = Json::object();
    body["language"] = std::string(language);
    const ApiResponse response = api.post_json(url, device_key, body, timeout);
    if (!response.is_reply()) return ApiFailure{response.code()};

    const Json& reply = response.body();
    if (response.status() == 200) {
        return SessionGrant{text_member(reply, "value"), text_member(reply, "relay"), text_member(reply, "model")};
    }
    // A refused key must read as such whatever the body says, so that it gets cleared.
    if (response.status() == 401) return ApiFailure{"gateway_http_401"};
    if (std::string code = error_code_of(reply); !code.empty()) return ApiFailure{"gateway:" + code};
    return ApiFailure{"gateway_http_" + std::to_string(response.status())};
}

Outcome<std::unique_ptr<SttSocket>> connect_stt_socket(std::string_view url, std::string_view client_key,
                                                       const SttSocketOptions& options) {
    const std::optional<WsTarget> target = parse_ws_url(url);
    if (!target) return ApiFailure{"relay_unavailable"};
    if (!valid_header_value(client_key)) return ApiFailure{"relay_unavailable"};

    WsOptions ws;
    ws.headers.emplace_back("authorization", "Bearer " + std::string(client_key));
    ws.trust = options.trust;
    ws.connect_timeout = options.connect_timeout;
    ws.io_timeout = options.io_timeout;
    WsConnectResult connected = ws_connect(*target, ws);
    if (auto* failure = std::get_if<WsConnectFailure>(&connected)) {
        return ApiFailure{*failure == WsConnectFailure::tls_unavailable ? "tls_unavailable" : "relay_unavailable"};
    }
    return std::make_unique<SttSocket>(std::move(std::get<0>(connected)), options.io_timeout);
}

Json session_update_event(std::string_view model, std::string_view language) {
    Json transcription = Json::object();
    transcription["delay"] = "low";
    if (!language.empty() && language != "auto") transcription["languages"] = Json::array({std::string(language)});
    transcription["model"] = std::string(model);

    Json input = Json::object();
    input["format"] = Json{{"rate", 24000}, {"type", "audio/pcm"}};
    input["transcription"] = std::move(transcription);
    input["turn_detection"] = nullptr;

    Json session = Json::object();
    session["audio"] = Json{{"input", std::move(input)}};
    session["type"] = "transcription";
    return Json{{"session", std::move(session)}, {"type", "session.update"}};
}

Json append_audio_event(std::string_view pcm_bytes) {
    return Json{{"audio", base64_encode(pcm_bytes)}, {"type", "input_audio_buffer.append"}};
}

Json commit_event() { return Json{{"type", "input_audio_buffer.commit"}}; }

namespace {

// The code of the reader's last message: a Close or an error.
std::string ending_code(const WsMessage& m) {
    if (m.kind == WsMessage::Kind::close) return "connection_closed_" + std::to_string(m.close_code);
    // The reader never reads with a time-out, so every error it reports is a real one.
    return "connection_lost_" + socket_error_code(m.error);
}

}  // namespace

std::string send_text_frame(SttSocket& socket, const Json& event) {
    const std::optional<WsError> error = socket.connection().send_text(compact_json(event));
    if (!error) return {};
    // A send that failed because the reader had found the connection over reports why,
    // as the read would: the send's own error ("already closed") says less.
    if (std::optional<WsMessage> end = socket.connection().ended_with()) return ending_code(*end);
    return "send_failed_" + socket_error_code(*error);
}

SocketRead next_socket_message(SttSocket& socket) {
    SocketRead out;
    std::optional<WsMessage> m = socket.connection().next(socket.receive_timeout());
    if (!m) return out;  // nothing within the wait
    if (m->kind == WsMessage::Kind::text) {
        out.kind = SocketRead::Kind::message;
        out.value = parse_json_or_null(m->text);
    } else {
        out.kind = SocketRead::Kind::error;
        out.code = ending_code(*m);
    }
    return out;
}

ServerEvent parse_server_event(TranscriptState& state, const Json& event) {
    return read_server_event(state, event, /*copy_partial=*/true);
}

ServerEvent read_server_event(TranscriptState& state, const Json& event, bool copy_partial) {
    const std::string& type = text_member(event, "type");
    const std::string& item = text_member(event, "item_id");
    ServerEvent out;
    if (type == "error" || type == "conversation.item.input_audio_transcription.failed") {
        out.kind = ServerEvent::Kind::error;
        out.text = "transcription_rejected";
    } else if (type == "input_audio_buffer.committed") {
        if (!state.delta_item_id || *state.delta_item_id == item) {
            state.committed_item_id = item;
        } else {
            out.kind = ServerEvent::Kind::error;
            out.text = "transcript_item_mismatch";
        }
    } else if (type == "conversation.item.input_audio_transcription.delta") {
        if (!state.delta_item_id) state.delta_item_id = item;
        if (*state.delta_item_id != item) return out;
        if (state.committed_item_id && *state.committed_item_id != item) return out;
        const std::string& delta = text_member(event, "delta");
        if (delta.size() > max_transcript - state.text.size()) {
            out.kind = ServerEvent::Kind::error;
            out.text = "transcript_too_long";
            return out;
        }
        state.text += delta;
        out.kind = ServerEvent::Kind::partial;
        if (copy_partial) out.text = state.text;
    } else if (type == "conversation.item.input_audio_transcription.completed") {
        if (state.committed_item_id && *state.committed_item_id == item) {
            const std::string& transcript = text_member(event, "transcript");
            out.kind = ServerEvent::Kind::final;
            if (transcript.size() > max_transcript) {
                out.kind = ServerEvent::Kind::error;
                out.text = "transcript_too_long";
            } else {
                out.text = transcript;
            }
        }
    }
    return out;
}

std::string socket_error_code(const WsError& error) {
    std::string raw;
    switch (error.kind) {
    case WsError::Kind::closed: raw = "closed"; break;
    case WsError::Kind::already_closed: raw = "already_closed"; break;
    case WsError::Kind::io: raw = "io_" + error.name; break;
    case WsError::Kind::capacity: raw = "capacity"; break;
    case WsError::Kind::protocol: raw = "protocol_" + error.name; break;
    case WsError::Kind::other: raw = "other"; break;
    }
    std::string out;
    for (char c : raw) {
        if (out.size() == 60) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += keep ? c : '_';
    }
    return out;
}

bool is_retryable_error(std::string_view code) {
    return code == "session_setup_timeout" || code == "relay_unavailable" || starts_with(code, "connection_") ||
           starts_with(code, "send_failed_") || starts_with(code, "network");
}

std::string outside_realtime_url(std::string_view realtime_host) {
    std::string url = "wss://";
    url += realtime_host;
    url += "/v1/realtime?intent=transcription";
    return url;
}

}  // namespace vl
