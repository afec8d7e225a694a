// The transport beneath the service client: one small interface with a libcurl
// implementation (Linux) and a WinHTTP one (Windows, TLS through SChannel). Policy
// (schemes, headers, codes, agent renewal) lives above it, in api.cpp and fetch.cpp.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vl {

// The most of a reply body that is read unless a request asks for more: the service's
// answers are small, and a body that never ends must not fill the memory.
inline constexpr std::size_t default_max_body = 4 * 1024 * 1024;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                       // sent as is; empty sends no body for GET
    std::chrono::milliseconds timeout{30000};  // bounds the whole exchange
    bool follow_redirects = true;           // redirects are only ever followed to https
    // When set, the reply body goes here chunk by chunk instead of into HttpOutcome::body;
    // returning false stops the transfer (the reply then counts as incomplete).
    std::function<bool(std::string_view)> on_body;
    // Past this many body bytes the transfer stops and the reply counts as incomplete
    // (also with on_body; a download that expects more asks for more).
    std::size_t max_body = default_max_body;
    // When set with on_body: called once with the final reply's status and its
    // Content-Length (nullopt when absent) before the first body bytes reach on_body;
    // returning false stops the transfer (the reply then counts as incomplete).
    std::function<bool(std::uint16_t status, std::optional<std::uint64_t> content_length)> on_head;
};

// How a request failed before any reply arrived.
enum class HttpFailure : std::uint8_t {
    none,     // a reply arrived
    connect,  // name resolution, TCP connect or TLS handshake failed: no connection
    io,       // input/output failure or time-out on an established connection
    other,    // malformed address, refused scheme, redirect loop, garbled reply, proxy...
};

struct HttpOutcome {
    HttpFailure failure = HttpFailure::none;
    std::uint16_t status = 0;   // the reply's status when failure is none
    std::string body;           // the body read (empty when on_body took it)
    bool body_complete = false; // the whole body arrived
};

// The client object: carries the TLS configuration and keeps connections open between
// requests. One agent serves many threads at once.
class HttpAgent {
public:
    virtual ~HttpAgent() = default;
    virtual HttpOutcome send(const HttpRequest& request) = 0;
};

// Where the agent takes its trust roots from: the system's store, or (tests, the local
// stand-in of the services) one CA file in PEM. There is no way to turn checks off.
struct TlsTrust {
    std::string ca_file;  // empty: the system's roots
};

// An agent of this platform's transport, or null when TLS cannot be set up.
std::shared_ptr<HttpAgent> make_http_agent(const TlsTrust& trust);

}  // namespace vl
