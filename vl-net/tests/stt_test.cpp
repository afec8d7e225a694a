// The protocol pieces of the speech session that need no network.
#include "vl-net/src/stt.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(SttEvents, SessionConfigurationIsCompactSortedAndKeepsTheLanguageRule) {
    const std::string head =
        R"({"session":{"audio":{"input":{"format":{"rate":24000,"type":"audio/pcm"},"transcription":{"delay":"low",)";
    const std::string tail = R"(},"turn_detection":null}},"type":"transcription"},"type":"session.update"})";
    EXPECT_EQ(compact_json(session_update_event("m1", "auto")), head + R"("model":"m1")" + tail);
    EXPECT_EQ(compact_json(session_update_event("", "")), head + R"("model":"")" + tail);
    EXPECT_EQ(compact_json(session_update_event("m1", "en")), head + R"("languages":["en"],"model":"m1")" + tail);
    EXPECT_EQ(compact_json(session_update_event("m1", "Auto")), head + R"("languages":["Auto"],"model":"m1")" + tail);
}

TEST(SttEvents, AppendAndCommit) {
    EXPECT_EQ(compact_json(append_audio_event(std::string("\x00\x01\xff", 3))),
              R"({"audio":"AAH/","type":"input_audio_buffer.append"})");
    EXPECT_EQ(compact_json(append_audio_event("")), R"({"audio":"","type":"input_audio_buffer.append"})");
    EXPECT_EQ(compact_json(commit_event()), R"({"type":"input_audio_buffer.commit"})");
}

Json delta(const std::string& item, const std::string& text) {
    return Json{{"type", "conversation.item.input_audio_transcription.delta"}, {"item_id", item}, {"delta", text}};
}
Json committed(const std::string& item) { return Json{{"type", "input_audio_buffer.committed"}, {"item_id", item}}; }
Json completed(const std::string& item, const std::string& text) {
    return Json{{"type", "conversation.item.input_audio_transcription.completed"}, {"item_id", item}, {"transcript", text}};
}

std::string show(const ServerEvent& e) {
    switch (e.kind) {
    case ServerEvent::Kind::nothing: return "nothing";
    case ServerEvent::Kind::partial: return "partial:" + e.text;
    case ServerEvent::Kind::final: return "final:" + e.text;
    case ServerEvent::Kind::error: return "error:" + e.text;
    }
    return "?";
}

std::vector<std::string> play(const std::vector<Json>& events) {
    TranscriptState state;
    std::vector<std::string> out;
    for (const Json& e : events) out.push_back(show(parse_server_event(state, e)));
    return out;
}

using Lines = std::vector<std::string>;

TEST(ParseServerEvent, FollowsOneItem) {
    // Deltas join with nothing between; the final text is the event's own transcript.
    EXPECT_EQ(play({delta("A", "Hel"), delta("A", "lo"), committed("A"), completed("A", "Hello.")}),
              (Lines{"partial:Hel", "partial:Hello", "nothing", "final:Hello."}));
    // A delta of another item is dropped; a commit naming it is a mismatch.
    EXPECT_EQ(play({delta("A", "a"), delta("B", "b"), committed("B")}),
              (Lines{"partial:a", "nothing", "error:transcript_item_mismatch"}));
    // A commit before any delta is accepted and its deltas shown...
    EXPECT_EQ(play({committed("A"), delta("A", "x"), completed("A", "x")}),
              (Lines{"nothing", "partial:x", "final:x"}));
    // ...but a first delta of another item pins that item, so A's deltas drop too.
    EXPECT_EQ(play({committed("A"), delta("B", "b"), delta("A", "a"), completed("A", "t")}),
              (Lines{"nothing", "nothing", "nothing", "final:t"}));
    // Completed before any commit or for another item: nothing; no transcript: empty.
    EXPECT_EQ(play({completed("A", "t"), committed("A"), completed("B", "t"), Json{{"type", completed("A", "").at("type")}, {"item_id", "A"}}}),
              (Lines{"nothing", "nothing", "nothing", "final:"}));
}

TEST(ParseServerEvent, TranscriptHasACap) {
    const std::string half(max_transcript / 2, 'a');
    // Up to the cap the deltas are followed; one byte more ends the attempt.
    EXPECT_EQ(play({delta("A", half), delta("A", half), delta("A", "b")}).back(), "error:transcript_too_long");
    TranscriptState state;
    parse_server_event(state, delta("A", half));
    EXPECT_EQ(parse_server_event(state, delta("A", half)).text.size(), max_transcript);
    // The final transcript has the same cap.
    EXPECT_EQ(play({committed("A"), completed("A", std::string(max_transcript, 'f'))}).back().size(),
              std::string("final:").size() + max_transcript);
    EXPECT_EQ(play({committed("A"), completed("A", std::string(max_transcript + 1, 'f'))}).back(),
              "error:transcript_too_long");
    EXPECT_FALSE(is_retryable_error("transcript_too_long"));
    // Without the copy a partial carries no text; the transcript is the state's.
    TranscriptState quiet;
    const ServerEvent e = read_server_event(quiet, delta("A", "xy"), false);
    EXPECT_EQ(e.kind, ServerEvent::Kind::partial);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(quiet.text, "xy");
}

TEST(ParseServerEvent, ErrorsAndOtherEvents) {
    EXPECT_EQ(play({Json{{"type", "error"}},
                    Json{{"type", "conversation.item.input_audio_transcription.failed"}},
                    Json{{"type", "session.updated"}},
                    Json{{"type", 7}},
                    Json::array({1, 2}),
                    Json(nullptr),
                    Json{{"type", "Error"}}}),
              (Lines{"error:transcription_rejected", "error:transcription_rejected", "nothing", "nothing", "nothing",
                     "nothing", "nothing"}));
    // A missing or non-text item id reads as the empty id.
    EXPECT_EQ(play({Json{{"type", "conversation.item.input_audio_transcription.delta"}, {"delta", "d"}},
                    Json{{"type", "input_audio_buffer.committed"}, {"item_id", 5}}}),
              (Lines{"partial:d", "nothing"}));
}

TEST(SocketErrorCode, KindsAndCleanUp) {
    using K = WsError::Kind;
    EXPECT_EQ(socket_error_code({K::closed, {}}), "closed");
    EXPECT_EQ(socket_error_code({K::already_closed, {}}), "already_closed");
    EXPECT_EQ(socket_error_code(WsError::io("TimedOut")), "io_TimedOut");
    EXPECT_EQ(socket_error_code({K::capacity, {}}), "capacity");
    EXPECT_EQ(socket_error_code({K::other, "ignored"}), "other");
    EXPECT_EQ(socket_error_code({K::protocol, "bad opcode (reserved): 3"}), "protocol_bad_opcode__reserved___3");
    // 70 characters before the clean-up come out as the first 60.
    const std::string detail(61, 'x');
    const std::string code = socket_error_code({K::protocol, "a:" + detail});
    EXPECT_EQ(code.size(), 60u);
    EXPECT_EQ(code, "protocol_a_" + std::string(49, 'x'));
}

TEST(IsRetryableError, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"network", true},
        {"network_timeout", true},
        {"network_error", true},
        {"connection_lost", true},
        {"connection_closed_1011", true},
        {"connection_lost_already_closed", true},
        {"send_failed_io_BrokenPipe", true},
        {"send_failed", false},
        {"relay_unavailable", true},
        {"relay_unavailable_x", false},
        {"session_setup_timeout", true},
        {"tls_unavailable", false},
        {"https_required", false},
        {"client_key_missing", false},
        {"gateway_http_401", false},
        {"gateway:already_live", false},
        {"transcription_rejected", false},
        {"transcript_item_mismatch", false},
        {"session_configuration_rejected", false},
        {"recording_too_short", false},
        {"final_timeout", false},
    };
    for (const auto& [code, retry] : cases) EXPECT_EQ(is_retryable_error(code), retry) << code;
}

TEST(ParseWsUrl, HostPortAndTarget) {
    struct Case {
        const char* url;
        bool ok;
        const char* host;
        std::uint16_t port;
        const char* target;
    };
    const Case cases[] = {
        {"wss://relay.example/v1/realtime?intent=transcription", true, "relay.example", 443,
         "/v1/realtime?intent=transcription"},
        {"ws://127.0.0.1:8443/rt", true, "127.0.0.1", 8443, "/rt"},  // TLS all the same, own port
        {"WSS://h", true, "h", 443, "/"},
        {"wss://h?x=1", true, "h", 443, "/?x=1"},
        {"wss://[::1]:9000/a", true, "::1", 9000, "/a"},
        {"wss://h/a#frag", true, "h", 443, "/a"},
        {"https://h/a", false, "", 0, ""},
        {"wss:///path", false, "", 0, ""},
        {"wss://h:/a", false, "", 0, ""},
        {"wss://h:70000/a", false, "", 0, ""},
        {"wss://u@h/a", false, "", 0, ""},
        {"wss://h/a b", false, "", 0, ""},
        {"", false, "", 0, ""},
    };
    for (const Case& c : cases) {
        const auto t = parse_ws_url(c.url);
        ASSERT_EQ(t.has_value(), c.ok) << c.url;
        if (!t) continue;
        EXPECT_EQ(t->host, c.host) << c.url;
        EXPECT_EQ(t->port, c.port) << c.url;
        EXPECT_EQ(t->target, c.target) << c.url;
    }
}

TEST(ConnectSttSocket, BadUrlOrKeyFailsWithoutTraffic) {
    SttSocketOptions options;
    for (const char* key : {"a\nb", "a\rb", "\x7f", "k\x01"}) {
        EXPECT_EQ(connect_stt_socket("wss://127.0.0.1:1/x", key, options).code(), "relay_unavailable");
    }
    EXPECT_EQ(connect_stt_socket("not a url", "k", options).code(), "relay_unavailable");
    EXPECT_EQ(outside_realtime_url("rt.example"), "wss://rt.example/v1/realtime?intent=transcription");
}

}  // namespace
}  // namespace vl
