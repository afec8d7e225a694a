// The WinHTTP transport without a server: it builds, refuses what it must, and tells a
// failed connection from the rest.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vl-net/src/api.h"
#include "vl-net/src/fetch.h"
#include "vl-net/src/stt.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// A loopback listener that accepts and then says nothing: the TLS handshake never ends.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 4);
        int len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::closesocket(fd_); }
    unsigned short port() const { return port_; }

private:
    SOCKET fd_ = INVALID_SOCKET;
    unsigned short port_ = 0;
};

unsigned short closed_port() {
    SilentListener l;
    return l.port();
}

TEST(WinHttpTransport, BuildsAnAgentOnTheSystemStoreOnly) {
    EXPECT_NE(make_http_agent(TlsTrust{}), nullptr);
    // A private CA file is not supported by this transport.
    EXPECT_EQ(make_http_agent(TlsTrust{"C:\\ca.pem"}), nullptr);
    NetConfig with_file;
    with_file.trust.ca_file = "C:\\ca.pem";
    EXPECT_EQ(get_json(with_file, "https://127.0.0.1/", 300ms).code(), "tls_unavailable");
}

TEST(WinHttpTransport, FailuresWithoutReplyGetTheirCodes) {
    Winsock winsock;
    SilentListener silent;
    ApiClient client;
    struct Case {
        std::string url;
        const char* code;
    } cases[] = {
        {"http://127.0.0.1/", "https_required"},
        {"https://127.0.0.1:" + std::to_string(closed_port()) + "/v1/account", "network"},
        {"https://velmora-test.invalid/v1/account", "network"},
        {"https://127.0.0.1:" + std::to_string(silent.port()) + "/v1/account", "network"},
        {"https://127.0.0.1:99999/", "network_error"},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(client.post_json(c.url, "k", Json::object(), 300ms).code(), c.code) << c.url;
        EXPECT_EQ(get_json(client.config(), c.url, 300ms).code(), c.code) << c.url;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.url;
    }
}

TEST(WinHttpWebSocket, ARelayThatNeverAnswersTlsIsUnavailableInTime) {
    Winsock winsock;
    SilentListener silent;  // the connection is taken, and then nothing is said
    SttSocketOptions options;
    options.connect_timeout = 1000ms;
    options.io_timeout = 500ms;
    const auto started = std::chrono::steady_clock::now();
    const auto socket =
        connect_stt_socket("wss://127.0.0.1:" + std::to_string(silent.port()) + "/v1/realtime", "ek1", options);
    EXPECT_EQ(socket.code(), "relay_unavailable");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // No CA file can be given to this transport.
    options.trust.ca_file = "C:\\ca.pem";
    EXPECT_EQ(connect_stt_socket("wss://127.0.0.1:1/", "ek1", options).code(), "tls_unavailable");
}

}  // namespace
}  // namespace vl
