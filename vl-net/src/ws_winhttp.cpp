// WebSocket over WinHTTP (TLS through SChannel). WinHTTP allows one send and one receive
// at a time on a WebSocket handle from different threads, so the reader thread blocks
// in receive while the owner sends.
#ifdef _WIN32

#include <windows.h>
#include <winhttp.h>

#include <mutex>
#include <thread>

#include "vl-net/src/ws.h"

namespace vl {

namespace {

std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

class Handle {
public:
    explicit Handle(HINTERNET h = nullptr) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(o.h_) { o.h_ = nullptr; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = o.release();
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (h_) WinHttpCloseHandle(h_);
        h_ = nullptr;
    }
    HINTERNET get() const { return h_; }
    HINTERNET release() {
        HINTERNET h = h_;
        h_ = nullptr;
        return h;
    }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

WsError error_of(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return WsError::io("TimedOut");
    case ERROR_WINHTTP_CONNECTION_ERROR: return WsError::io("ConnectionReset");
    case ERROR_WINHTTP_OPERATION_CANCELLED: return WsError::io("Interrupted");
    case ERROR_INVALID_HANDLE: return WsError{WsError::Kind::already_closed, {}};
    case ERROR_INVALID_OPERATION: return WsError{WsError::Kind::closed, {}};
    case ERROR_NOT_ENOUGH_MEMORY: return WsError{WsError::Kind::capacity, {}};
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return WsError{WsError::Kind::protocol, "InvalidServerResponse"};
    default: return WsError{WsError::Kind::other, {}};
    }
}

class WinHttpConnection : public WsConnection {
public:
    WinHttpConnection(Handle session, Handle connection, Handle socket)
        : session_(std::move(session)), connection_(std::move(connection)), socket_(std::move(socket)) {
        // The reader keeps its own copy of the handle: the destructor clears socket_ while
        // the reader may still be between two receives.
        reader_ = std::thread([this, ws = socket_.get(), tx = take_queue_sender()]() mutable {
            read_loop(ws, std::move(tx));
        });
    }

    ~WinHttpConnection() override {
        // Closing the handle cancels the pending receive, which ends the reader.
        socket_.reset();
        if (reader_.joinable()) reader_.join();
    }

    std::optional<WsError> send_text(std::string_view text) override {
        std::lock_guard lock(send_mutex_);
        const DWORD rc = WinHttpWebSocketSend(socket_.get(), WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE,
                                              const_cast<char*>(text.data()), static_cast<DWORD>(text.size()));
        if (rc == NO_ERROR) return std::nullopt;
        return error_of(rc);
    }

    std::optional<WsError> send_close() override {
        std::lock_guard lock(send_mutex_);
        // The "empty" status sends a Close frame without payload.
        const DWORD rc = WinHttpWebSocketShutdown(socket_.get(), WINHTTP_WEB_SOCKET_EMPTY_CLOSE_STATUS, nullptr, 0);
        if (rc == NO_ERROR) return std::nullopt;
        return error_of(rc);
    }

private:
    void read_loop(HINTERNET ws, Sender<WsMessage> tx) {
        std::string message;
        std::string buffer(64 * 1024, '\0');
        for (;;) {
            DWORD got = 0;
            WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
            const DWORD rc = WinHttpWebSocketReceive(ws, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                     &got, &type);
            WsMessage m;
            if (rc != NO_ERROR) {
                m.kind = WsMessage::Kind::error;
                m.error = error_of(rc);
                (void)tx.send(std::move(m));
                return;
            }
            switch (type) {
            case WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE:
            case WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE:
                message.append(buffer.data(), got);
                if (message.size() > 16 * 1024 * 1024) {
                    m.kind = WsMessage::Kind::error;
                    m.error = WsError{WsError::Kind::capacity, {}};
                    (void)tx.send(std::move(m));
                    return;
                }
                break;
            case WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE:
                message.append(buffer.data(), got);
                m.kind = WsMessage::Kind::text;
                m.text = std::move(message);
                message.clear();
                (void)tx.send(std::move(m));
                break;
            case WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE:
                message.clear();  // binary messages carry nothing for the program
                break;
            case WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE: {
                USHORT status = 0;
                DWORD reason_len = 0;
                char reason[123];
                if (WinHttpWebSocketQueryCloseStatus(ws, &status, reason, sizeof reason, &reason_len) !=
                    NO_ERROR)
                    status = 0;
                m.kind = WsMessage::Kind::close;
                m.close_code = status == WINHTTP_WEB_SOCKET_EMPTY_CLOSE_STATUS ? 0 : status;
                (void)tx.send(std::move(m));
                return;
            }
            default:
                break;
            }
        }
    }

    Handle session_;
    Handle connection_;
    Handle socket_;
    std::mutex send_mutex_;
    std::thread reader_;
};

}  // namespace

WsConnectResult ws_connect(const WsTarget& target, const WsOptions& options) {
    // WinHTTP trusts the system's roots only.
    if (!options.trust.ca_file.empty()) return WsConnectFailure::tls_unavailable;
    Handle session(WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session)
        session = Handle(WinHttpOpen(L"Velmora", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return WsConnectFailure::tls_unavailable;

    const int connect_ms = static_cast<int>(options.connect_timeout.count());
    const int io_ms = static_cast<int>(options.io_timeout.count());
    // Data receives never time out (the reader waits for as long as the connection
    // lives); the handshake's answer and every send are bounded.
    if (!WinHttpSetTimeouts(session.get(), connect_ms, connect_ms, io_ms, 0)) return WsConnectFailure::failed;

    const std::wstring host = widen(target.host);
    Handle connection(WinHttpConnect(session.get(), host.c_str(), target.port, 0));
    if (!connection) return WsConnectFailure::failed;
    const std::wstring path = widen(target.target);
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE));
    if (!request) return WsConnectFailure::failed;
    DWORD response_ms = static_cast<DWORD>(io_ms);
    WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_ms, sizeof response_ms);
    DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
    if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_UPGRADE_TO_WEB_SOCKET, nullptr, 0))
        return WsConnectFailure::failed;
    for (const auto& [name, value] : options.headers) {
        const std::wstring line = widen(name + ": " + value);
        if (!WinHttpAddRequestHeaders(request.get(), line.c_str(), static_cast<DWORD>(line.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            return WsConnectFailure::failed;
    }
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
        return WsConnectFailure::failed;
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX) ||
        status != 101)
        return WsConnectFailure::failed;
    Handle socket(WinHttpWebSocketCompleteUpgrade(request.get(), 0));
    if (!socket) return WsConnectFailure::failed;
    request.reset();
    return std::unique_ptr<WsConnection>(
        std::make_unique<WinHttpConnection>(std::move(session), std::move(connection), std::move(socket)));
}

}  // namespace vl

#endif  // _WIN32
