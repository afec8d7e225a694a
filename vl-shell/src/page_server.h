// The loopback page server. It serves every window's page and files under an
// unguessable per-window token (/w/<token>/...), injects the bridge script into HTML,
// takes the pages' commands as POSTs and streams events to each window's page as
// Server-Sent Events. The token is the only proof that a request comes from a window's
// own page, so the checks come first: the Host must be this server's own address, a
// POST must carry this server's Origin, the token must be live, the body small. A local
// client that opens connections and sends nothing, or never stops, is bounded: time-outs,
// a cap on connections and streams, and a pause after a failed accept.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vl-shell/src/page_source.h"

namespace vl::shell {

class PageServer {
public:
    struct Options {
        std::size_t max_body = 256 * 1024;
        // A retired window's token still takes ui_send this long, so an edit the page
        // flushes as it closes arrives.
        std::chrono::milliseconds grace{2000};
        // A request's header, and then its body, must have come within this time of its
        // first byte; a reply must have been taken within it too.
        std::chrono::milliseconds header_timeout{5000};
        // A keep-alive connection waits this long for its next request.
        std::chrono::milliseconds idle_timeout{30000};
        // Open request connections (event streams apart). At the cap, the oldest one that
        // waits for a request is closed for the new one.
        std::size_t max_connections = 256;
        // Event streams of one window; a new one closes the oldest.
        std::size_t max_streams_per_window = 4;
        // After a failed accept (no descriptor left), the pause before the next one.
        std::chrono::milliseconds accept_backoff{100};
    };
    struct Hooks {
        // Runs a closure on the main thread; false when the loop has ended.
        std::function<bool(std::function<void()>)> post;
        CommandHandler on_command;
    };

    PageServer(std::shared_ptr<PageSource> source, Hooks hooks, Options options);
    PageServer(std::shared_ptr<PageSource> source, Hooks hooks) : PageServer(std::move(source), std::move(hooks), Options{}) {}
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    std::uint16_t port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT"

    // A fresh token for the window `label` (a rebuilt window gets a new one); returns the
    // URL of `page` under it.
    std::string open(const std::string& label, const std::string& page);
    // The window has gone: its streams close, its token is refused after the grace.
    void retire(const std::string& label);
    // Queues an event for every stream of the window that listens to it. The payload
    // must be JSON; false when it is not or the window has no live token.
    bool emit(const std::string& label, const std::string& event, const std::string& payload_json);
    // Closes the window's event streams (their pages reconnect by themselves).
    void drop_streams(const std::string& label);
    // Number of open event streams of the window (after the server has processed
    // everything queued before the call).
    std::size_t stream_count(const std::string& label);
    // Open request connections (after the server has processed everything queued before).
    std::size_t connection_count();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The script every HTML page gets as the first element of its <head>.
extern const char* const kBridgeScript;

// 128 bits from the system's random source, as 32 lower-case hex digits.
std::string random_token();

// Content type by the path's extension.
std::string content_type_for(const std::string& path);

}  // namespace vl::shell
