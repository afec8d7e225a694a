// The voice channel's message: every event of a dictation reaches the dictation
// controller as one VoiceMsg on one unbounded channel with many senders.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "vl-core/src/channel.h"

namespace vl {

// Tag values are fixed; 0 to 6 are the speech session's events and carry its session id.
enum class VoiceMsgKind : std::uint8_t {
    stream_ready = 0,      // text: the transcription model
    partial = 1,           // text: the whole transcript so far
    committing = 2,
    final = 3,             // text: the final transcript
    retry = 5,             // text: the code that caused the retry
    error = 6,             // text: the code that ended the session
    key = 7,               // key_edge
    pause = 8,
    caps_hold = 9,         // id: the press id
    recording_limit = 10,  // id: the recording's session id
    level = 12,            // id: the session id; level
};

// The edges of the dictation hotkeys carried by VoiceMsgKind::key.
enum class KeyEdge : std::uint8_t {
    dictate_pressed = 0,
    note_pressed = 1,
    released = 2,
};

struct VoiceMsg {
    VoiceMsgKind kind = VoiceMsgKind::pause;
    std::string text;
    // The session id for the session events and level, the press id for caps_hold, the
    // recording id for recording_limit; 0 otherwise.
    std::uint64_t id = 0;
    KeyEdge key_edge = KeyEdge::dictate_pressed;
    float level = 0.0f;  // RMS loudness of one chunk, 0..1

    static VoiceMsg session(VoiceMsgKind kind, std::uint64_t session_id, std::string text = {}) {
        VoiceMsg m;
        m.kind = kind;
        m.id = session_id;
        m.text = std::move(text);
        return m;
    }
    static VoiceMsg stream_ready(std::uint64_t session_id, std::string model) {
        return session(VoiceMsgKind::stream_ready, session_id, std::move(model));
    }
    static VoiceMsg partial(std::uint64_t session_id, std::string text) {
        return session(VoiceMsgKind::partial, session_id, std::move(text));
    }
    static VoiceMsg committing(std::uint64_t session_id) { return session(VoiceMsgKind::committing, session_id); }
    static VoiceMsg final_text(std::uint64_t session_id, std::string text) {
        return session(VoiceMsgKind::final, session_id, std::move(text));
    }
    static VoiceMsg retry(std::uint64_t session_id, std::string code) {
        return session(VoiceMsgKind::retry, session_id, std::move(code));
    }
    static VoiceMsg error(std::uint64_t session_id, std::string code) {
        return session(VoiceMsgKind::error, session_id, std::move(code));
    }
    static VoiceMsg key(KeyEdge edge) {
        VoiceMsg m;
        m.kind = VoiceMsgKind::key;
        m.key_edge = edge;
        return m;
    }
    static VoiceMsg pause() { return VoiceMsg{}; }
    static VoiceMsg caps_hold(std::uint64_t press_id) {
        VoiceMsg m;
        m.kind = VoiceMsgKind::caps_hold;
        m.id = press_id;
        return m;
    }
    static VoiceMsg recording_limit(std::uint64_t recording_id) {
        VoiceMsg m;
        m.kind = VoiceMsgKind::recording_limit;
        m.id = recording_id;
        return m;
    }
    static VoiceMsg level_of(std::uint64_t session_id, float level) {
        VoiceMsg m;
        m.kind = VoiceMsgKind::level;
        m.id = session_id;
        m.level = level;
        return m;
    }

    // True for the kinds that a speech session sends (tags 0 to 6).
    bool is_session_event() const { return static_cast<std::uint8_t>(kind) <= 6; }
};

using VoiceSender = Sender<VoiceMsg>;
using VoiceReceiver = Receiver<VoiceMsg>;

// Audio chunks between the source and the speech session: PCM16 little-endian bytes.
using AudioChunk = std::string;
using ChunkSender = Sender<AudioChunk>;
using ChunkReceiver = Receiver<AudioChunk>;

}  // namespace vl
