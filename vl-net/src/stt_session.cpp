#include <algorithm>
#include <optional>

#include "vl-net/src/stt.h"

namespace vl {

namespace {

using Clock = std::chrono::steady_clock;

struct Session {
    explicit Session(SttRequest& request) : req(request) {}

    SttRequest& req;
    std::string recorded_audio;
    bool audio_closed = false;
    TranscriptState state;         // of the current attempt
    bool partial_pending = false;  // state.text is newer than the last partial posted

    void post(VoiceMsg m) const { (void)req.voice_tx.send(std::move(m)); }

    // Each partial holds the whole transcript, so while the controller has not read the
    // last one, a newer one waits here and only the newest goes out once it has: a
    // flood of deltas then costs neither a queue without end nor a copy per delta.
    bool partial_unread() const {
        return req.voice_tx.holds(
            [id = req.session_id](const VoiceMsg& m) { return m.kind == VoiceMsgKind::partial && m.id == id; });
    }
    void post_partial_when_read() {
        if (partial_pending && !partial_unread()) flush_partial();
    }
    // Posts the newest transcript now, if it has not gone out yet.
    void flush_partial() {
        if (!partial_pending) return;
        partial_pending = false;
        post(VoiceMsg::partial(req.session_id, state.text));
    }

    // One attempt: empty on success (the final transcript was posted), else the code.
    std::string attempt() {
        const SttLimits& lim = req.limits;
        const Clock::time_point attempt_start = Clock::now();
        std::optional<Clock::time_point> committed_at;

        if (!req.api) return "network_error";
        Outcome<SessionGrant> grant =
            open_session(*req.api, req.speech_url, req.device_key, req.language, lim.session_request);
        if (!grant) return grant.code();
        const std::string url = grant.value().relay.empty() ? req.outside_url : grant.value().relay;

        SttSocketOptions options;
        options.trust = req.trust;
        options.connect_timeout = lim.connect;
        options.io_timeout = lim.socket_io;
        Outcome<std::unique_ptr<SttSocket>> connected = connect_stt_socket(url, grant.value().value, options);
        if (!connected) return connected.code();
        SttSocket& socket = *connected.value();

        if (std::string e = send_text_frame(socket, session_update_event(grant.value().model, req.language));
            !e.empty())
            return e;

        // Wait for the confirmation. A read waits no longer than the set-up limit leaves,
        // so the limit holds to the millisecond rather than to the next read's end.
        const Clock::time_point setup_deadline = attempt_start + lim.setup;
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now - attempt_start > lim.setup) return "session_setup_timeout";
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(setup_deadline - now) +
                              std::chrono::milliseconds(1);
            socket.set_receive_timeout(std::min(lim.socket_io, left));
            SocketRead read = next_socket_message(socket);
            if (read.kind == SocketRead::Kind::nothing) continue;
            if (read.kind == SocketRead::Kind::error) return read.code;
            if (!read.value.is_object()) continue;
            const auto type = read.value.find("type");
            if (type == read.value.end() || !type->is_string()) continue;
            if (*type == "error") return "session_configuration_rejected";
            if (*type == "session.updated") break;
        }
        socket.set_receive_timeout(lim.receive);
        post(VoiceMsg::stream_ready(req.session_id, grant.value().model));

        // Replay what earlier attempts already took from the source.
        for (std::size_t at = 0; at < recorded_audio.size(); at += lim.replay_piece) {
            const std::string_view piece = std::string_view(recorded_audio).substr(at, lim.replay_piece);
            if (std::string e = send_text_frame(socket, append_audio_event(piece)); !e.empty()) return e;
        }

        state = TranscriptState{};
        partial_pending = false;
        for (;;) {
            post_partial_when_read();
            if (!committed_at) {
                for (;;) {
                    AudioChunk chunk;
                    const RecvStatus got = audio_closed ? RecvStatus::closed : req.audio_rx.try_recv(chunk);
                    if (got == RecvStatus::empty) break;
                    if (got == RecvStatus::closed) {
                        audio_closed = true;
                        if (recorded_audio.size() < lim.shortest_recording) return "recording_too_short";
                        if (std::string e = send_text_frame(socket, commit_event()); !e.empty()) return e;
                        post(VoiceMsg::committing(req.session_id));
                        committed_at = Clock::now();
                        break;
                    }
                    recorded_audio += chunk;
                    if (std::string e = send_text_frame(socket, append_audio_event(chunk)); !e.empty()) return e;
                }
            }
            const Clock::time_point now = Clock::now();
            if (now - attempt_start > lim.final_in_attempt) return "final_timeout";
            if (committed_at && now - *committed_at > lim.final_after_commit) return "final_timeout";

            SocketRead read = next_socket_message(socket);
            if (read.kind == SocketRead::Kind::nothing) continue;
            if (read.kind == SocketRead::Kind::error) return read.code;
            ServerEvent event = read_server_event(state, read.value, /*copy_partial=*/false);
            switch (event.kind) {
            case ServerEvent::Kind::nothing:
                break;
            case ServerEvent::Kind::error:
                return event.text;
            case ServerEvent::Kind::partial:
                partial_pending = true;
                post_partial_when_read();
                break;
            case ServerEvent::Kind::final:
                flush_partial();  // the partials still end with the newest transcript
                post(VoiceMsg::final_text(req.session_id, std::move(event.text)));
                (void)socket.connection().send_close();
                return {};
            }
        }
    }
};

}  // namespace

void run_stt_session(SttRequest request) {
    Session session{request};
    bool retried = false;
    for (;;) {
        // The attempt's connection is gone once attempt() returns.
        const std::string code = session.attempt();
        if (code.empty()) break;
        // What was heard before the failure reaches the controller (a note keeps it).
        session.flush_partial();
        if (!retried && is_retryable_error(code)) {
            session.post(VoiceMsg::retry(request.session_id, code));
            retried = true;
            continue;
        }
        session.post(VoiceMsg::error(request.session_id, code));
        break;
    }
    // Dropping the channels now: later chunks are discarded, and the controller may see
    // the channel's end.
    request.audio_rx.reset();
    request.voice_tx.reset();
}

}  // namespace vl
