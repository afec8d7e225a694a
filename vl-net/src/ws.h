// A WebSocket client (RFC 6455, client side) over TLS, with one reader thread per
// connection that reads without a time-out and queues what arrives, so the owner can
// wait on the queue as briefly as it likes while a send goes on. Two backends:
// Boost.Beast with OpenSSL (Linux) and WinHTTP (Windows).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "vl-core/src/channel.h"
#include "vl-net/src/http.h"

namespace vl {

// An error of the WebSocket layer.
struct WsError {
    enum class Kind : std::uint8_t {
        closed,          // the connection was closed normally
        already_closed,  // the connection had already ended
        io,              // an input/output failure; `name` is its kind ("TimedOut", ...)
        capacity,        // a size limit was passed
        protocol,        // a protocol violation; `name` is the violation with its detail
        other,           // TLS, URL, HTTP, UTF-8, ...
    };
    Kind kind = Kind::other;
    std::string name;

    static WsError io(std::string name) { return WsError{Kind::io, std::move(name)}; }
};

// One message from the peer, as the reader thread queued it.
struct WsMessage {
    enum class Kind : std::uint8_t {
        text,
        close,  // the peer's Close frame: `close_code` (0 when the frame carried none)
        error,  // the read failed: `error`
    };
    Kind kind = Kind::text;
    std::string text;
    std::uint16_t close_code = 0;
    WsError error;
};

// Where and how to connect. TLS is used whatever the URL's scheme.
struct WsTarget {
    std::string host;     // name or address, IPv6 without brackets
    std::uint16_t port = 443;
    std::string target;   // path and query, "/" at least
};

// Parses "ws://" or "wss://" URLs (scheme in any case); an explicit port or else 443.
// Nullopt for anything else or without a host.
std::optional<WsTarget> parse_ws_url(std::string_view url);

struct WsOptions {
    std::vector<std::pair<std::string, std::string>> headers;  // extra handshake headers
    TlsTrust trust;
    std::chrono::milliseconds connect_timeout{10000};  // TCP connect
    std::chrono::milliseconds io_timeout{10000};       // TLS and WebSocket handshakes, each send
    std::chrono::milliseconds close_wait{1000};        // how long a Close frame may take to go out
    // A message larger than this fails the connection ("capacity"): the service's events
    // are small, and a peer must not make the reader buffer without end.
    std::size_t max_message = 1024 * 1024;
    // Once the messages waiting for the owner hold this many bytes (their texts and a
    // fixed share for each message), the reader stops reading until the owner has taken
    // some; the peer is then held back by TCP.
    std::size_t max_queued = 4 * 1024 * 1024;
};

class WsConnection {
public:
    // Drops the connection without a closing handshake.
    virtual ~WsConnection() = default;

    // Sends one text message; waits at most the send time-out.
    virtual std::optional<WsError> send_text(std::string_view text) = 0;
    // Sends a Close frame without status code and reason.
    virtual std::optional<WsError> send_close() = 0;

    // The next queued message, waiting at most `timeout`; nullopt when none came. Once
    // the reader has queued its last message (a Close or an error), every later call
    // yields an error of kind already_closed.
    std::optional<WsMessage> next(std::chrono::milliseconds timeout);

protected:
    explicit WsConnection(std::size_t max_queued);
    // The reader thread's end of the queue; it drops it when it ends.
    Sender<WsMessage> take_queue_sender() { return std::move(queue_tx_); }
    // Queues a message for the owner. False when the queue has now reached max_queued
    // bytes: the reader must then stop reading until resume_reading() is called.
    bool queue_message(const Sender<WsMessage>& tx, WsMessage m);
    // Called on the owner's thread, from next(), once a paused reader may go on.
    virtual void resume_reading() = 0;
    // Queues the reader's last message (a Close or an error) and keeps a copy for
    // ended_with().
    void queue_end(const Sender<WsMessage>& tx, WsMessage m);

public:
    // The reader's last message once it has queued one: why the connection ended.
    std::optional<WsMessage> ended_with() const;

private:
    mutable std::mutex end_mutex_;
    std::optional<WsMessage> end_;

private:
    Sender<WsMessage> queue_tx_;
    Receiver<WsMessage> queue_rx_;
    const std::size_t max_queued_;
    std::mutex flow_mutex_;
    std::size_t queued_bytes_ = 0;  // what the queued messages cost, as max_queued counts
    bool reader_paused_ = false;
};

enum class WsConnectFailure : std::uint8_t {
    tls_unavailable,  // the TLS provider cannot be set up
    failed,           // resolution, connect, TLS or WebSocket handshake, refused upgrade
};

using WsConnectResult = std::variant<std::unique_ptr<WsConnection>, WsConnectFailure>;

// Connects to the first address of the target's host, runs the TLS handshake with the
// usual certificate and host-name checks and the WebSocket opening handshake.
WsConnectResult ws_connect(const WsTarget& target, const WsOptions& options);

}  // namespace vl
