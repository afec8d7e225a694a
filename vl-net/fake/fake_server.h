// An HTTPS/1.1 server on loopback for tests and local trials: routes by method and path,
// replies scripted per route (status, raw body, delays, closing or stalling at chosen
// points), keep-alive connections, and a log of every request with its connection.
// One thread per connection, blocking I/O: stalls and delays are plain waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-net/src/net.h"

namespace vl::fake {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // target up to "?"
    std::string query;   // after "?", without it
    Headers headers;     // in the order sent, names as sent
    std::string body;    // raw bytes
    std::uint64_t connection = 0;  // 1 for the first accepted connection, and so on

    // The first value of the header `name` (any case), or empty text.
    std::string header(std::string_view name) const;
    std::size_t header_count(std::string_view name) const;
    // The body as JSON, or null when it is not JSON.
    Json json() const { return parse_json_or_null(body); }
    // The bearer token of the Authorization header, or empty text.
    std::string bearer() const;
};

struct Reply {
    enum class Fault {
        none,
        close_before_headers,  // read the request, then close without a word
        close_mid_body,        // send the headers and half the body, then close
        stall_before_headers,  // read the request, then never answer
        stall_mid_body,        // send the headers and half the body, then never go on
        endless_body,          // a chunked body of `body` repeated until the client goes
    };

    unsigned status = 200;
    std::string body;  // raw bytes, sent as they are
    std::string content_type = "application/json";  // empty: no Content-Type
    Headers headers;   // extra headers (Location, ...)
    std::chrono::milliseconds delay{0};  // wait before answering
    Fault fault = Fault::none;
    bool keep_alive = true;
    // When set, replaces everything above: the reply's bytes (status line, headers and
    // body) are exactly what this writes through `write` (false once the peer is gone),
    // and the connection closes afterwards.
    std::function<void(const std::function<bool(std::string_view)>& write)> write_raw;

    static Reply json(unsigned status, const Json& body);
    static Reply raw(unsigned status, std::string body, std::string content_type = "text/html");
};

using Handler = std::function<Reply(const Request&)>;

struct UpgradeRoute;  // fake_upgrade.h

class FakeServer {
public:
    struct Options {
        std::uint16_t port = 0;      // 0: any free port
        std::filesystem::path dir;   // where "ca.pem" goes; empty: a temporary folder removed at the end
        // A connection that takes longer than this to deliver its TLS handshake, a
        // request, or (on an upgraded route that watches for it) its next message is
        // closed. Scripted delays and stalls are not counted.
        std::chrono::milliseconds idle_timeout{30000};
        // Connections beyond this many at once are closed as soon as they are accepted.
        std::size_t max_connections = 64;
    };

    explicit FakeServer(Options options);
    FakeServer() : FakeServer(Options{}) {}
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // Closes every connection, ends every stall and joins all threads.
    void stop();
    bool stopping() const;
    // Waits up to `d` or until stop; false when the server is stopping.
    bool wait_unless_stopping(std::chrono::milliseconds d) const;

    std::uint16_t port() const;
    std::string host() const;      // "127.0.0.1:port"
    std::string base_url() const;  // "https://127.0.0.1:port"
    std::filesystem::path ca_file() const;  // PEM of the test authority
    // Removes the temporary folder of an Options without dir now, for a process that ends
    // without running destructors; clients that read ca_file have read it by then.
    void remove_temp_folder();
    // Endpoints with every host pointing here.
    Endpoints endpoints() const;
    // A NetConfig trusting only this server's authority, with its endpoints.
    NetConfig net_config() const;

    // The standing handler of a route (replaces an earlier one).
    void route(std::string method, std::string path, Handler handler);
    // One scripted reply for the next request on a route; several queue up in order and
    // take precedence over the standing handler.
    void script(std::string method, std::string path, Reply reply);
    // A route taken over by another protocol after an HTTP upgrade (WebSocket).
    void upgrade(std::string path, std::shared_ptr<UpgradeRoute> route);
    // While on, accepted connections never get a TLS handshake.
    void stall_handshakes(bool on);
    // Called for every request with the reply chosen (on the connection's thread).
    void on_request(std::function<void(const Request&, const Reply&)> observer);

    // Upgraded routes: the connection is waiting for the peer's input (true), which the
    // idle time-out then bounds, or is done waiting (false).
    void watch_idle(std::uint64_t connection, bool waiting);

    std::vector<Request> requests() const;
    void clear_requests();
    std::size_t connections() const;      // TCP connections accepted
    std::size_t tls_connections() const;  // TLS handshakes completed

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct Impl;
};

}  // namespace vl::fake
