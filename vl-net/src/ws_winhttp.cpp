// WebSocket over WinHTTP (TLS through SChannel). WinHTTP allows one send and one receive
// at a time on a WebSocket handle from different threads, so the reader thread blocks
// in receive while the owner sends.
#ifdef _WIN32

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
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

// What the reader thread shares with its connection. The thread holds a reference of its
// own: if WinHTTP ever failed to return from a receive whose handle was closed, the
// connection could still go (the thread is then left behind) without the thread
// touching anything that has gone.
struct ReaderShared {
    std::mutex mutex;
    std::condition_variable cv;
    HINTERNET socket = nullptr;
    bool socket_closed = false;
    bool paused = false;   // the queue is full: wait for resume or closing
    bool closing = false;  // the connection is going: the reader must not touch it again
    bool done = false;     // the reader has returned

    // Closes the WebSocket handle once, whoever comes first.
    void close_socket() {
        HINTERNET h = nullptr;
        {
            std::lock_guard lock(mutex);
            if (socket_closed) return;
            socket_closed = true;
            h = socket;
        }
        WinHttpCloseHandle(h);
    }
    // The handle to use, or null once it is closed.
    HINTERNET open_socket() {
        std::lock_guard lock(mutex);
        return socket_closed ? nullptr : socket;
    }
};

class WinHttpConnection : public WsConnection {
public:
    WinHttpConnection(Handle session, Handle connection, Handle socket, const WsOptions& options)
        : WsConnection(options.max_queued), session_(std::move(session)), connection_(std::move(connection)),
          shared_(std::make_shared<ReaderShared>()) {
        shared_->socket = socket.release();
        reader_ = std::thread([this, shared = shared_, tx = take_queue_sender(), max = options.max_message]() mutable {
            read_loop(*shared, tx, max);
            {
                std::lock_guard lock(shared->mutex);
                shared->done = true;
            }
            shared->cv.notify_all();
        });
    }

    ~WinHttpConnection() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->closing = true;
        }
        shared_->cv.notify_all();
        // Closing the handles cancels a receive in progress, which ends the reader. The
        // wait for it is bounded all the same: a reader that stays in WinHTTP is left
        // behind rather than holding the caller.
        shared_->close_socket();
        connection_.reset();
        session_.reset();
        bool ended = false;
        {
            std::unique_lock lock(shared_->mutex);
            ended = shared_->cv.wait_for(lock, std::chrono::seconds(2), [&] { return shared_->done; });
        }
        if (ended) reader_.join();
        else reader_.detach();
    }

    std::optional<WsError> send_text(std::string_view text) override {
        std::lock_guard lock(send_mutex_);
        HINTERNET ws = shared_->open_socket();
        if (ws == nullptr) return WsError{WsError::Kind::already_closed, {}};
        const DWORD rc = WinHttpWebSocketSend(ws, WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE,
                                              const_cast<char*>(text.data()), static_cast<DWORD>(text.size()));
        if (rc == NO_ERROR) return std::nullopt;
        return error_of(rc);
    }

    std::optional<WsError> send_close() override {
        std::lock_guard lock(send_mutex_);
        HINTERNET ws = shared_->open_socket();
        if (ws == nullptr) return WsError{WsError::Kind::already_closed, {}};
        // The "empty" status sends a Close frame without payload.
        const DWORD rc = WinHttpWebSocketShutdown(ws, WINHTTP_WEB_SOCKET_EMPTY_CLOSE_STATUS, nullptr, 0);
        if (rc == NO_ERROR) return std::nullopt;
        return error_of(rc);
    }

private:
    void resume_reading() override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->paused = false;
        }
        shared_->cv.notify_all();
    }

    // Runs on the reader thread. `this` is used only under the shared lock while the
    // connection is not closing.
    void read_loop(ReaderShared& shared, const Sender<WsMessage>& tx, std::size_t max_message) {
        std::string message;
        std::string buffer(64 * 1024, '\0');
        HINTERNET ws = shared.open_socket();
        // Ends the connection with `m`: queued for the owner, then the handle closed at
        // once so that a send in progress fails now.
        auto end_with = [&](WsMessage m) {
            {
                std::lock_guard lock(shared.mutex);
                if (!shared.closing) queue_end(tx, std::move(m));
            }
            shared.close_socket();
        };
        for (;;) {
            DWORD got = 0;
            WINHTTP_WEB_SOCKET_BUFFER_TYPE type{};
            const DWORD rc = WinHttpWebSocketReceive(ws, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &type);
            {
                std::lock_guard lock(shared.mutex);
                if (shared.closing) return;
            }
            // Receives wait without limit; should WinHTTP time one out all the same, the
            // connection is not over for that.
            if (rc == ERROR_WINHTTP_TIMEOUT) continue;
            WsMessage m;
            if (rc != NO_ERROR) {
                m.kind = WsMessage::Kind::error;
                m.error = error_of(rc);
                return end_with(std::move(m));
            }
            switch (type) {
            case WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE:
            case WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE:
            case WINHTTP_WEB_SOCKET_UTF8_MESSAGE_BUFFER_TYPE:
            case WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE: {
                if (got > max_message - std::min(max_message, message.size())) {
                    m.kind = WsMessage::Kind::error;
                    m.error = WsError{WsError::Kind::capacity, {}};
                    return end_with(std::move(m));
                }
                message.append(buffer.data(), got);
                if (type == WINHTTP_WEB_SOCKET_UTF8_FRAGMENT_BUFFER_TYPE ||
                    type == WINHTTP_WEB_SOCKET_BINARY_FRAGMENT_BUFFER_TYPE)
                    break;
                if (type == WINHTTP_WEB_SOCKET_BINARY_MESSAGE_BUFFER_TYPE) {
                    message.clear();  // binary messages carry nothing for the program
                    break;
                }
                m.kind = WsMessage::Kind::text;
                m.text = std::move(message);
                message = std::string();
                std::unique_lock lock(shared.mutex);
                if (shared.closing) return;
                if (!queue_message(tx, std::move(m))) {
                    shared.paused = true;
                    shared.cv.wait(lock, [&] { return !shared.paused || shared.closing; });
                    if (shared.closing) return;
                }
                break;
            }
            case WINHTTP_WEB_SOCKET_CLOSE_BUFFER_TYPE: {
                USHORT status = 0;
                DWORD reason_len = 0;
                char reason[123];
                if (WinHttpWebSocketQueryCloseStatus(ws, &status, reason, sizeof reason, &reason_len) != NO_ERROR)
                    status = 0;
                m.kind = WsMessage::Kind::close;
                m.close_code = status == WINHTTP_WEB_SOCKET_EMPTY_CLOSE_STATUS ? 0 : status;
                return end_with(std::move(m));
            }
            default:
                break;
            }
        }
    }

    Handle session_;
    Handle connection_;
    std::shared_ptr<ReaderShared> shared_;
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

    // At least 1 ms: 0 would mean no limit at all.
    const int connect_ms = static_cast<int>(std::max<long long>(1, options.connect_timeout.count()));
    const int io_ms = static_cast<int>(std::max<long long>(1, options.io_timeout.count()));
    // Every step of the opening is bounded, the TLS handshake's reads included: a relay
    // that accepts the connection and never answers must not hold the session.
    if (!WinHttpSetTimeouts(session.get(), connect_ms, connect_ms, io_ms, io_ms)) return WsConnectFailure::failed;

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
    // From now on the reader waits for messages as long as the connection lives (the
    // owner waits on its queue instead, as briefly as it likes); sends stay bounded.
    DWORD forever = 0;
    WinHttpSetOption(socket.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT, &forever, sizeof forever);
    return std::unique_ptr<WsConnection>(std::make_unique<WinHttpConnection>(
        std::move(session), std::move(connection), std::move(socket), options));
}

}  // namespace vl

#endif  // _WIN32
