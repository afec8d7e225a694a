// WebSocket over OpenSSL with Boost.Beast. All socket work runs on one io_context: the
// opening steps on the caller's thread, then the reader thread runs it for the life of
// the connection, and sends are posted to it, so the TLS stream is never touched by two
// threads at once.
#ifndef _WIN32

#include <openssl/ssl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <atomic>
#include <future>
#include <limits>
#include <thread>

#include "vl-net/src/tls_trust.h"
#include "vl-net/src/ws.h"

namespace vl {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Beast's unlimited rate policy under a name of our own: it makes this namespace one
// that argument-dependent lookup searches for the stream types below, which is how the
// teardown further down replaces Beast's.
class UnlimitedRate {
    friend class beast::rate_policy_access;
    static constexpr std::size_t all = (std::numeric_limits<std::size_t>::max)();
    std::size_t available_read_bytes() const noexcept { return all; }
    std::size_t available_write_bytes() const noexcept { return all; }
    void transfer_read_bytes(std::size_t) const noexcept {}
    void transfer_write_bytes(std::size_t) const noexcept {}
    void on_timer() const noexcept {}
};

using TcpLayer = beast::basic_stream<tcp, asio::any_io_executor, UnlimitedRate>;
using TlsLayer = beast::ssl_stream<TcpLayer>;
using WsStream = websocket::stream<TlsLayer>;

// Failing or closing the WebSocket ends with this teardown instead of Beast's, which
// waits for the peer's TLS close_notify: a peer that never sends it would hold a failed
// connection (and every send queued behind it) until a time-out. The Close frame has
// gone out by now; nothing more is owed to the peer.
template <class Handler>
void async_teardown(beast::role_type, TlsLayer& stream, Handler&& handler) {
    error_code ec;
    beast::get_lowest_layer(stream).socket().close(ec);
    asio::post(beast::bind_front_handler(std::forward<Handler>(handler), error_code{}));
}

std::string io_kind_name(const error_code& ec) {
    namespace e = asio::error;
    if (ec == e::eof || ec == ssl::error::stream_truncated) return "UnexpectedEof";
    if (ec == e::connection_reset) return "ConnectionReset";
    if (ec == e::connection_aborted) return "ConnectionAborted";
    if (ec == e::connection_refused) return "ConnectionRefused";
    if (ec == e::broken_pipe) return "BrokenPipe";
    if (ec == e::timed_out || ec == beast::error::timeout) return "TimedOut";
    if (ec == e::would_block || ec == e::try_again) return "WouldBlock";
    if (ec == e::operation_aborted) return "Interrupted";
    if (ec == e::not_connected || ec == e::bad_descriptor) return "NotConnected";
    return "Other";
}

WsError ws_error_of(const error_code& ec) {
    if (ec == websocket::error::closed) return WsError{WsError::Kind::closed, {}};
    if (ec == websocket::error::buffer_overflow || ec == websocket::error::message_too_big)
        return WsError{WsError::Kind::capacity, {}};
    if (ec == websocket::condition::protocol_violation)
        return WsError{WsError::Kind::protocol, ec.message()};
    if (ec.category() == asio::error::get_system_category() || ec.category() == asio::error::get_misc_category() ||
        ec == beast::error::timeout || ec == ssl::error::stream_truncated)
        return WsError::io(io_kind_name(ec));
    return WsError{WsError::Kind::other, {}};
}

bool is_ip_address(const std::string& host) {
    error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

class BeastConnection : public WsConnection {
public:
    BeastConnection(std::shared_ptr<asio::io_context> ioc, std::shared_ptr<ssl::context> ctx,
                    std::unique_ptr<WsStream> ws, const WsOptions& options)
        : WsConnection(options.max_queued), ioc_(std::move(ioc)), ctx_(std::move(ctx)), ws_(std::move(ws)),
          io_timeout_(options.io_timeout), close_wait_(options.close_wait), work_(asio::make_work_guard(*ioc_)) {
        ioc_->restart();
        Sender<WsMessage> tx = take_queue_sender();
        asio::post(*ioc_, [this, tx = std::move(tx)]() mutable { read_next(std::make_shared<Sender<WsMessage>>(std::move(tx))); });
        reader_ = std::thread([this] {
            error_code ec;
            ioc_->run(ec);
            done_.set_value();
        });
    }

    ~BeastConnection() override {
        // Drop the connection: closing the socket ends every pending operation; once
        // nothing is left the reader's run() returns.
        asio::post(*ioc_, [this] {
            error_code ec;
            beast::get_lowest_layer(*ws_).socket().close(ec);
            work_.reset();
        });
        if (done_future_.wait_for(std::chrono::seconds(2)) != std::future_status::ready) ioc_->stop();
        reader_.join();
    }

    std::optional<WsError> send_text(std::string_view text) override {
        if (reader_ended_) return WsError{WsError::Kind::already_closed, {}};
        return run_write(io_timeout_, [this, text](std::shared_ptr<std::promise<error_code>> done) {
            ws_->text(true);
            ws_->async_write(asio::buffer(text.data(), text.size()),
                             [done](error_code ec, std::size_t) { done->set_value(ec); });
        });
    }

    std::optional<WsError> send_close() override {
        return run_write(close_wait_, [this](std::shared_ptr<std::promise<error_code>> done) {
            ws_->async_close(websocket::close_reason{}, [done](error_code ec) { done->set_value(ec); });
        });
    }

private:
    void resume_reading() override {
        asio::post(*ioc_, [this] {
            if (auto tx = std::move(paused_tx_)) read_next(std::move(tx));
        });
    }

    void read_next(std::shared_ptr<Sender<WsMessage>> tx) {
        ws_->async_read(buffer_, [this, tx](error_code ec, std::size_t) {
            if (!ec) {
                bool go_on = true;
                if (ws_->got_text()) {
                    WsMessage m;
                    m.kind = WsMessage::Kind::text;
                    m.text = beast::buffers_to_string(buffer_.data());
                    go_on = queue_message(*tx, std::move(m));
                }
                buffer_.consume(buffer_.size());
                if (go_on) read_next(tx);
                else paused_tx_ = tx;  // the owner's next() resumes once it has taken some
                return;
            }
            WsMessage m;
            if (ec == websocket::error::closed) {
                m.kind = WsMessage::Kind::close;
                m.close_code = ws_->reason().code;
            } else {
                m.kind = WsMessage::Kind::error;
                m.error = ws_error_of(ec);
            }
            queue_end(*tx, std::move(m));
            tx->reset();  // the queue reports the end from now on
            // The connection is over: close the socket at once, so that a send still
            // waiting fails now rather than at its time-out.
            reader_ended_ = true;
            error_code ignored;
            beast::get_lowest_layer(*ws_).socket().close(ignored);
        });
    }

    // Posts one write to the io_context and waits for it at most `limit`; past that the
    // socket is closed (which ends the write) and the send counts as timed out.
    template <class Start>
    std::optional<WsError> run_write(std::chrono::milliseconds limit, Start start) {
        std::lock_guard lock(write_mutex_);
        auto done = std::make_shared<std::promise<error_code>>();
        std::future<error_code> result = done->get_future();
        asio::post(*ioc_, [start, done] { start(done); });
        if (result.wait_for(limit) != std::future_status::ready) {
            asio::post(*ioc_, [this] {
                error_code ec;
                beast::get_lowest_layer(*ws_).socket().close(ec);
            });
            result.wait();
            return WsError::io("TimedOut");
        }
        const error_code ec = result.get();
        if (!ec) return std::nullopt;
        return ws_error_of(ec);
    }

    std::shared_ptr<asio::io_context> ioc_;
    std::shared_ptr<ssl::context> ctx_;
    std::unique_ptr<WsStream> ws_;
    std::chrono::milliseconds io_timeout_;
    std::chrono::milliseconds close_wait_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    beast::flat_buffer buffer_;
    std::shared_ptr<Sender<WsMessage>> paused_tx_;  // set while the reader waits for room
    std::atomic<bool> reader_ended_{false};
    std::mutex write_mutex_;
    std::promise<void> done_;
    std::future<void> done_future_ = done_.get_future();
    std::thread reader_;
};

}  // namespace

WsConnectResult ws_connect(const WsTarget& target, const WsOptions& options) {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    error_code ec;
    if (options.trust.ca_file.empty()) {
        ctx->set_default_verify_paths(ec);
    } else {
        // Read and checked as the HTTP agents read it.
        const std::optional<std::string> pem = read_trust_file(options.trust.ca_file);
        if (!pem) return WsConnectFailure::tls_unavailable;
        ctx->add_certificate_authority(asio::buffer(*pem), ec);
    }
    if (ec) return WsConnectFailure::tls_unavailable;
    ctx->set_verify_mode(ssl::verify_peer);

    auto ioc = std::make_shared<asio::io_context>();

    auto ws = std::make_unique<WsStream>(*ioc, *ctx);
    auto& ssl_stream = ws->next_layer();
    ssl_stream.set_verify_callback(ssl::host_name_verification(target.host));
    // Server name indication is for names only.
    if (!is_ip_address(target.host) && !SSL_set_tlsext_host_name(ssl_stream.native_handle(), target.host.c_str()))
        return WsConnectFailure::failed;

    const std::string port = std::to_string(target.port);
    std::string host_header = target.host.find(':') != std::string::npos ? "[" + target.host + "]" : target.host;
    if (target.port != 443) host_header += ":" + port;

    // The chain's end stops the io_context at once: a handshake timer that is still
    // pending must not hold a refused upgrade until it expires.
    bool ok = false;
    auto finish = [&](bool success) {
        ok = success;
        ioc->stop();
    };
    tcp::resolver resolver(*ioc);
    resolver.async_resolve(target.host, port, [&](error_code rec, tcp::resolver::results_type results) {
        if (rec || results.empty()) return finish(false);
        auto& tcp_stream = beast::get_lowest_layer(*ws);
        tcp_stream.expires_after(options.connect_timeout);
        // Only the first address is tried.
        tcp_stream.async_connect(*results.begin(), [&](error_code cec) {
            if (cec) return finish(false);
            tcp_stream.expires_after(options.io_timeout);
            ws->next_layer().async_handshake(ssl::stream_base::client, [&](error_code hec) {
                if (hec) return finish(false);
                tcp_stream.expires_never();
                websocket::stream_base::timeout limits{};
                limits.handshake_timeout = options.io_timeout;
                limits.idle_timeout = websocket::stream_base::none();
                limits.keep_alive_pings = false;
                ws->set_option(limits);
                ws->read_message_max(options.max_message);
                ws->set_option(websocket::stream_base::decorator([&options](websocket::request_type& req) {
                    for (const auto& [name, value] : options.headers) req.set(name, value);
                }));
                ws->async_handshake(host_header, target.target, [&](error_code wec) { finish(!wec); });
            });
        });
    });
    ioc->run(ec);
    if (!ok) return WsConnectFailure::failed;
    // The decorator refers to `options`, which is only alive here.
    ws->set_option(websocket::stream_base::decorator([](websocket::request_type&) {}));
    return std::unique_ptr<WsConnection>(std::make_unique<BeastConnection>(ioc, ctx, std::move(ws), options));
}

}  // namespace vl

#endif  // !_WIN32
