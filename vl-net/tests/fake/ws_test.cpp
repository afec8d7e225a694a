// The WebSocket client and the socket-level pieces of the speech session against the
// stand-in's realtime endpoint.
#include <gtest/gtest.h>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/stt.h"
#include "vl-net/tests/fake/alloc_count.h"

#include <thread>

namespace vl {
namespace {

using namespace std::chrono_literals;
using fake::RealtimeScript;

class WsTest : public ::testing::Test {
protected:
    fake::FakeServices services;
    fake::RealtimeRoute& route = services.realtime();

    std::unique_ptr<SttSocket> connect(std::string url = "", std::string key = "ek1") {
        SttSocketOptions options;
        options.trust = services.net_config().trust;
        options.io_timeout = 2s;
        if (url.empty()) url = "wss://" + services.server().host() + "/v1/realtime";
        auto socket = connect_stt_socket(url, key, options);
        EXPECT_TRUE(socket.ok()) << socket.code();
        return socket.ok() ? std::move(socket.value()) : nullptr;
    }

    // The next read that is not "nothing", within a second.
    static SocketRead next(SttSocket& socket) {
        socket.set_receive_timeout(20ms);
        for (int i = 0; i < 50; ++i) {
            SocketRead r = next_socket_message(socket);
            if (r.kind != SocketRead::Kind::nothing) return r;
        }
        return {};
    }
};

TEST_F(WsTest, MessagesCloseWithoutCodeAndReadsAfterTheEnd) {
    RealtimeScript s;
    s.raw_after_confirm = {"not json", "[1,2]", "{\"type\":\"x\"} trailing", " {\"type\":\"y\"} "};
    s.ping_and_binary_after_confirm = true;
    s.close_without_code_after_commit = true;
    route.script(s);
    auto socket = connect();
    ASSERT_TRUE(socket);
    ASSERT_EQ(send_text_frame(*socket, session_update_event("stand-in-transcribe", "auto")), "");

    SocketRead r = next(*socket);
    ASSERT_EQ(r.kind, SocketRead::Kind::message);
    EXPECT_EQ(r.value.at("type"), "session.updated");
    // Not JSON (trailing characters included) reads as null; an array is passed on.
    EXPECT_TRUE(next(*socket).value.is_null());
    EXPECT_TRUE(next(*socket).value.is_array());
    EXPECT_TRUE(next(*socket).value.is_null());
    EXPECT_EQ(next(*socket).value.at("type"), "y");
    // The ping and the binary frame give nothing; nothing at all within the wait.
    socket->set_receive_timeout(50ms);
    EXPECT_EQ(next_socket_message(*socket).kind, SocketRead::Kind::nothing);

    ASSERT_EQ(send_text_frame(*socket, commit_event()), "");
    r = next(*socket);
    ASSERT_EQ(r.kind, SocketRead::Kind::error);
    EXPECT_EQ(r.code, "connection_closed_0");
    r = next(*socket);
    ASSERT_EQ(r.kind, SocketRead::Kind::error);
    EXPECT_EQ(r.code, "connection_lost_already_closed");
    // A send after the end reports why the connection ended.
    const std::string sent = send_text_frame(*socket, commit_event());
    EXPECT_EQ(sent, "connection_closed_0");
    EXPECT_TRUE(is_retryable_error(sent));
}

TEST_F(WsTest, CloseWithStatusAndTheHandshakeHeaders) {
    RealtimeScript s;
    s.close_1011_after_appends = 1;
    route.script(s);
    // A "ws" URL with an explicit port still speaks TLS, to that port.
    auto socket = connect("ws://" + services.server().host() + "/v1/realtime?intent=transcription", "ek-key");
    ASSERT_TRUE(socket);
    ASSERT_EQ(send_text_frame(*socket, session_update_event("stand-in-transcribe", "auto")), "");
    ASSERT_EQ(next(*socket).value.at("type"), "session.updated");
    ASSERT_EQ(send_text_frame(*socket, append_audio_event("abcd")), "");
    const SocketRead r = next(*socket);
    EXPECT_EQ(r.code, "connection_closed_1011");
    ASSERT_TRUE(route.wait_ended(1, 2s));
    const auto sessions = route.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].bearer, "ek-key");
    EXPECT_EQ(sessions[0].target, "/v1/realtime?intent=transcription");
    EXPECT_EQ(sessions[0].audio, "abcd");
    // Exactly one authorization header went out.
    const auto requests = services.server().requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().header_count("authorization"), 1u);
}

TEST_F(WsTest, DroppingTheConnectionEndsTheServerSide) {
    auto socket = connect();
    ASSERT_TRUE(socket);
    socket.reset();  // no closing handshake
    ASSERT_TRUE(route.wait_ended(1, 2s));
    EXPECT_FALSE(route.sessions()[0].client_closed);
}

TEST_F(WsTest, ReaderKeepsReadingWhileASendIsWaiting) {
    // Many messages in both directions at once: the reader thread and the sends share
    // the TLS stream without stepping on each other.
    RealtimeScript s;
    for (int i = 0; i < 200; ++i) s.on_append.push_back({fake::RealtimeRoute::delta("A", std::to_string(i))});
    route.script(s);
    auto socket = connect();
    ASSERT_TRUE(socket);
    ASSERT_EQ(send_text_frame(*socket, session_update_event("stand-in-transcribe", "auto")), "");
    ASSERT_EQ(next(*socket).value.at("type"), "session.updated");
    const std::string chunk(4800, '\x11');
    for (int i = 0; i < 200; ++i) ASSERT_EQ(send_text_frame(*socket, append_audio_event(chunk)), "");
    for (int i = 0; i < 200; ++i) {
        const SocketRead r = next(*socket);
        ASSERT_EQ(r.kind, SocketRead::Kind::message);
        EXPECT_EQ(r.value.at("delta"), std::to_string(i));
    }
    socket.reset();
    ASSERT_TRUE(route.wait_ended(1, 2s));
    EXPECT_EQ(route.sessions()[0].audio.size(), 200u * 4800u);
}

TEST_F(WsTest, ReaderWaitsWhileTheQueueIsFullAndLosesNothing) {
    // 16 MiB of messages arrive while the owner reads none: the reader stops at the
    // queue's cap, and every message still arrives, in order, once the owner reads.
    RealtimeScript s;
    std::vector<Json> burst;
    for (int i = 0; i < 80; ++i) burst.push_back(fake::RealtimeRoute::delta(std::to_string(i), std::string(200 * 1024, 'x')));
    s.on_append = {burst};
    route.script(s);
    auto socket = connect();
    ASSERT_TRUE(socket);
    ASSERT_EQ(send_text_frame(*socket, session_update_event("stand-in-transcribe", "auto")), "");
    ASSERT_EQ(next(*socket).value.at("type"), "session.updated");
    test::reset_peak_heap();
    const std::size_t base = test::live_heap_bytes();
    ASSERT_EQ(send_text_frame(*socket, append_audio_event("abcd")), "");
    std::this_thread::sleep_for(800ms);
    EXPECT_LT(test::peak_heap_bytes() - base, 8u * 1024 * 1024);
    for (int i = 0; i < 80; ++i) {
        const SocketRead r = next(*socket);
        ASSERT_EQ(r.kind, SocketRead::Kind::message) << i;
        EXPECT_EQ(r.value.at("item_id"), std::to_string(i));
    }
}

TEST_F(WsTest, AMessageOverTheLimitEndsTheConnection) {
    RealtimeScript s;
    s.on_append = {{fake::RealtimeRoute::delta("A", std::string(1024 * 1024, 'x'))}};
    route.script(s);
    auto socket = connect();
    ASSERT_TRUE(socket);
    ASSERT_EQ(send_text_frame(*socket, session_update_event("stand-in-transcribe", "auto")), "");
    ASSERT_EQ(next(*socket).value.at("type"), "session.updated");
    ASSERT_EQ(send_text_frame(*socket, append_audio_event("abcd")), "");
    const SocketRead r = next(*socket);
    EXPECT_EQ(r.code, "connection_lost_capacity");
    // A send after that reports the same cause, at once.
    EXPECT_EQ(send_text_frame(*socket, append_audio_event("abcd")), "connection_lost_capacity");
}

}  // namespace
}  // namespace vl
