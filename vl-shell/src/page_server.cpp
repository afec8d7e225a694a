// Boost 1.74's Asio misses <utility> under GCC 12 in C++20 (MinGW shows it): first.
#include <utility>

#include "vl-shell/src/page_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "vl-core/src/fault.h"

namespace vl::shell {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kHeaderLimit = 16 * 1024;
constexpr std::size_t kLingerLimit = 1024 * 1024;

bool iequals_prefix(std::string_view text, std::size_t at, std::string_view word) {
    if (text.size() < at + word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    }
    return true;
}

// Where the bridge script goes: just inside <head>, else inside <html>, else after the
// doctype (a script before it would switch the page to quirks mode), else first.
std::size_t injection_point(std::string_view html) {
    auto after_tag = [&](std::string_view name) -> std::size_t {
        for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
            if (!iequals_prefix(html, i + 1, name)) continue;
            const std::size_t end = i + 1 + name.size();
            if (end < html.size() && html[end] != '>' && !std::isspace(static_cast<unsigned char>(html[end]))) continue;
            const std::size_t close = html.find('>', end);
            return close == std::string_view::npos ? std::string_view::npos : close + 1;
        }
        return std::string_view::npos;
    };
    if (auto at = after_tag("head"); at != std::string_view::npos) return at;
    if (auto at = after_tag("html"); at != std::string_view::npos) return at;
    if (auto at = after_tag("!doctype"); at != std::string_view::npos) return at;
    return 0;
}

// A relative asset path as sent: no empty, "." or ".." segment, no backslash or NUL.
bool plain_path(std::string_view rest) {
    if (rest.empty()) return false;
    if (rest.find('\\') != std::string_view::npos || rest.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t slash = rest.find('/', start);
        const std::string_view seg = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return true;
}

}  // namespace

std::string content_type_for(const std::string& path) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},   {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},     {".json", "application/json"},
        {".txt", "text/plain; charset=utf-8"},   {".svg", "image/svg+xml"},
        {".png", "image/png"},                   {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},                 {".gif", "image/gif"},
        {".webp", "image/webp"},                 {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},                {".woff", "font/woff"},
        {".wav", "audio/wav"},                   {".mp3", "audio/mpeg"},
    };
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
    std::string ext = path.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    auto it = types.find(ext);
    return it == types.end() ? "application/octet-stream" : it->second;
}

struct Stream;
class Session;

struct PageServer::Impl : std::enable_shared_from_this<PageServer::Impl> {
    struct Entry {
        std::string label;
        bool retired = false;
        Clock::time_point retired_at;
    };

    Impl(std::shared_ptr<PageSource> s, Hooks h, Options o)
        : source(std::move(s)), hooks(std::move(h)), options(o), acceptor(ioc), accept_pause(ioc) {}

    void start();
    void accept();
    // A new connection: under the cap it starts, at the cap the oldest waiting one makes room.
    void admit(tcp::socket socket);
    // Closes one connection that does nothing of the program's to make room; false when
    // there is none. First the oldest refused one still lingering, then the oldest that
    // waits for a request and never carried a live token, then the oldest waiting page
    // connection: a flood of refused or silent connections never pushes out a page's own.
    bool evict_oldest_waiting();
    // nullopt: unknown, or retired longer ago than the grace.
    std::optional<Entry> lookup(const std::string& token);
    void close_streams_of(const std::string& token);
    // The streams of one window, oldest first (the map is ordered by stream number).
    std::vector<std::shared_ptr<Stream>> streams_of(const std::string& token);

    std::shared_ptr<PageSource> source;
    Hooks hooks;
    Options options;
    asio::io_context ioc;
    tcp::acceptor acceptor;
    asio::steady_timer accept_pause;
    std::thread thread;
    std::uint16_t port = 0;
    std::string host;    // "127.0.0.1:PORT"
    std::string origin;  // "http://127.0.0.1:PORT"

    std::mutex mutex;  // tokens and current
    std::map<std::string, Entry> tokens;
    std::map<std::string, std::string> current;  // label -> live token

    // Server thread only.
    std::map<std::uint64_t, std::shared_ptr<Stream>> streams;
    std::uint64_t next_sid = 1;

    // Connections, for the shutdown (their owners may be on the main thread).
    std::mutex sessions_mutex;
    std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
    std::uint64_t next_session = 1;
    std::size_t open_sessions = 0;  // server thread: started and not yet closed
    std::atomic<bool> stopping{false};
};

// One page's event stream: the response stays open and carries one message per event.
struct Stream : std::enable_shared_from_this<Stream> {
    Stream(tcp::socket s, std::string t, std::uint64_t id, PageServer::Impl& i)
        : socket(std::move(s)), token(std::move(t)), sid(id), impl(i) {}

    void start(const std::string& head) {
        send(head);
        watch();
    }
    void send(std::string text) {
        if (closed) return;
        out.push_back(std::move(text));
        if (!writing) write_next();
    }
    void write_next() {
        writing = true;
        asio::async_write(socket, asio::buffer(out.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->out.pop_front();
            if (self->out.empty()) {
                self->writing = false;
            } else {
                self->write_next();
            }
        });
    }
    // The page sends nothing on this connection; a read ends when it goes away.
    void watch() {
        socket.async_read_some(asio::buffer(scratch), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->watch();
        });
    }
    void close() {
        if (closed) return;
        closed = true;
        beast::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        impl.streams.erase(sid);
    }

    tcp::socket socket;
    std::string token;
    std::uint64_t sid;
    PageServer::Impl& impl;
    std::set<std::string> events;
    std::deque<std::string> out;
    bool writing = false;
    bool closed = false;
    char scratch[256];
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket s, std::shared_ptr<PageServer::Impl> i)
        : socket_(std::move(s)), impl_(std::move(i)), timer_(socket_.get_executor()) {}
    ~Session() {
        std::lock_guard lock(impl_->sessions_mutex);
        impl_->sessions.erase(id_);
    }

    // Server thread.
    void start() {
        {
            std::lock_guard lock(impl_->sessions_mutex);
            id_ = impl_->next_session++;
            impl_->sessions[id_] = weak_from_this();
        }
        ++impl_->open_sessions;
        counted_ = true;
        read_header();
    }

    void uncount() {
        if (!counted_) return;
        counted_ = false;
        --impl_->open_sessions;
    }

    void close() {
        // Counted on the server thread only; the shutdown's close comes after its loop ended.
        if (!impl_->stopping) uncount();
        waiting_ = false;
        lingering_ = false;
        timer_.cancel();
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    // Between requests or inside a header: nothing of the program's is under way.
    bool waiting() const { return waiting_; }
    // Refused and draining what the client still sends: only the answer's courtesy.
    bool lingering() const { return lingering_; }
    // A request on it carried a live window token: a page's own connection.
    bool trusted() const { return trusted_; }

    // Back on the server thread with a command's outcome.
    void command_done(const CommandResult& result, bool keep_alive) {
        std::string text;
        if (result.ok) {
            text = "{\"ok\":true,\"value\":" + (result.value_json.empty() ? std::string("null") : result.value_json) + "}";
        } else {
            text = nlohmann::json{{"ok", false}, {"error", result.error}}.dump();
        }
        reply(http::status::ok, std::move(text), "application/json", keep_alive);
    }

private:
    // Closes the connection unless the phase it guards ends first (a new arm replaces it).
    void arm(std::chrono::milliseconds limit) {
        timer_.expires_after(limit);
        timer_.async_wait([weak = weak_from_this()](beast::error_code ec) {
            if (ec) return;  // cancelled or replaced
            if (auto self = weak.lock()) self->close();
        });
    }

    void read_header() {
        waiting_ = true;
        if (served_ > 0 && buffer_.size() == 0) {
            // Keep-alive: the idle wait, then the header's own time from its first byte.
            arm(impl_->options.idle_timeout);
            socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
                if (ec) return self->close();
                self->read_request_header();
            });
            return;
        }
        read_request_header();
    }

    void read_request_header() {
        arm(impl_->options.header_timeout);
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        // The body's size is judged after the Host, Origin and token (on_header).
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->waiting_ = false;
            ++self->served_;
            self->on_header();
        });
    }

    void refuse(http::status status, std::string code) {
        reply(status, std::move(code), "text/plain; charset=utf-8", false);
    }

    void on_header() {
        auto& req = parser_->get();
        // 1. Host: only this server's own address (no DNS rebinding, no other name), and
        // only once: of two, a proxy and this server might each read another.
        if (req.count(http::field::host) != 1 || req[http::field::host] != impl_->host) {
            return refuse(http::status::misdirected_request, "bad_host");
        }
        const std::string target(req.target());
        const bool post = req.method() == http::verb::post;
        if (!post && req.method() != http::verb::get) return refuse(http::status::method_not_allowed, "method");
        // 2. A POST must come from a page of this server.
        if (post && req[http::field::origin] != impl_->origin) return refuse(http::status::forbidden, "bad_origin");
        // 3. The token.
        std::string path = target.substr(0, target.find('?'));
        if (path.rfind("/w/", 0) != 0) return refuse(http::status::not_found, "not_found");
        const std::size_t slash = path.find('/', 3);
        if (slash == std::string::npos) return refuse(http::status::not_found, "not_found");
        token_ = path.substr(3, slash - 3);
        rest_ = path.substr(slash + 1);
        auto entry = impl_->lookup(token_);
        if (!entry) return refuse(http::status::not_found, "unknown_token");
        trusted_ = true;
        label_ = entry->label;
        retired_ = entry->retired;
        if (!post) {
            if (retired_) return refuse(http::status::not_found, "unknown_token");
            if (rest_ == "__vl/events") return open_stream();
            return serve_asset();
        }
        // 4. The body's size, before reading it.
        if (auto length = parser_->content_length(); length && *length > impl_->options.max_body) {
            return refuse(http::status::payload_too_large, "too_large");
        }
        parser_->body_limit(impl_->options.max_body);
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec == http::error::body_limit) return self->refuse(http::status::payload_too_large, "too_large");
            if (ec) return self->close();
            self->on_post();
        });
    }

    void serve_asset() {
        const bool keep = parser_->get().keep_alive();
        if (!plain_path(rest_)) return reply(http::status::not_found, "not_found", "text/plain; charset=utf-8", keep);
        auto bytes = impl_->source->get("/" + rest_);
        if (!bytes) return reply(http::status::not_found, "not_found", "text/plain; charset=utf-8", keep);
        std::string type = content_type_for(rest_);
        if (type.rfind("text/html", 0) == 0) {
            const std::size_t at = injection_point(*bytes);
            bytes->insert(at, std::string("<script>") + kBridgeScript + "</script>");
        }
        reply(http::status::ok, std::move(*bytes), type, keep);
    }

    void open_stream() {
        // A page reconnects its stream by itself; a client that keeps opening more only
        // closes its own older ones.
        const std::vector<std::shared_ptr<Stream>> same = impl_->streams_of(token_);
        const std::size_t cap = std::max<std::size_t>(1, impl_->options.max_streams_per_window);
        for (std::size_t i = 0; i + cap <= same.size(); ++i) same[i]->close();  // oldest first (ordered by sid)
        timer_.cancel();
        uncount();  // a stream now, counted by its window
        const std::uint64_t sid = impl_->next_sid++;
        auto stream = std::make_shared<Stream>(std::move(socket_), token_, sid, *impl_);
        impl_->streams[sid] = stream;
        stream->start(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
            "X-Content-Type-Options: nosniff\r\n\r\nretry: 300\n\nevent: hello\ndata: {\"sid\":\"" +
            std::to_string(sid) + "\"}\n\n");
    }

    void on_post() {
        auto& req = parser_->get();
        const bool keep = req.keep_alive();
        nlohmann::json body = nlohmann::json::parse(req.body(), nullptr, false);
        if (!body.is_object()) return reply(http::status::bad_request, "bad_request", "text/plain; charset=utf-8", keep);
        if (rest_ == "__vl/invoke") return invoke(body, keep);
        if (rest_ == "__vl/listen" || rest_ == "__vl/unlisten") {
            if (retired_) return refuse(http::status::not_found, "unknown_token");
            auto sid_it = body.find("sid");
            auto event_it = body.find("event");
            if (sid_it == body.end() || !sid_it->is_string() || event_it == body.end() || !event_it->is_string()) {
                return reply(http::status::bad_request, "bad_request", "text/plain; charset=utf-8", keep);
            }
            std::uint64_t sid = 0;
            try {
                sid = std::stoull(sid_it->get<std::string>());
            } catch (const std::exception&) {
            }
            auto it = impl_->streams.find(sid);
            // Another window's stream is as unknown as a closed one.
            if (it == impl_->streams.end() || it->second->token != token_) {
                return reply(http::status::not_found, "unknown_stream", "text/plain; charset=utf-8", keep);
            }
            if (rest_ == "__vl/listen") {
                it->second->events.insert(event_it->get<std::string>());
            } else {
                it->second->events.erase(event_it->get<std::string>());
            }
            return reply(http::status::ok, "{\"ok\":true}", "application/json", keep);
        }
        reply(http::status::not_found, "not_found", "text/plain; charset=utf-8", keep);
    }

    void invoke(const nlohmann::json& body, bool keep) {
        auto cmd_it = body.find("cmd");
        if (cmd_it == body.end() || !cmd_it->is_string()) {
            return reply(http::status::bad_request, "bad_request", "text/plain; charset=utf-8", keep);
        }
        std::string cmd = cmd_it->get<std::string>();
        // A closed window's page may still flush its last message.
        if (retired_ && cmd != "ui_send") return refuse(http::status::not_found, "unknown_token");
        if (!impl_->source->decision(cmd, label_, true)) {
            return reply(http::status::forbidden, "not_allowed", "text/plain; charset=utf-8", keep);
        }
        auto args_it = body.find("args");
        std::string args = args_it == body.end() ? std::string("null") : args_it->dump();

        // The session is handed to the main thread and back; its last owner must be on
        // the server thread, where its socket lives.
        // Once the server stops it runs nothing more, and the session may go anywhere.
        struct Owned {
            std::shared_ptr<Session> session;
            PageServer::Impl* impl;
            ~Owned() {
                if (session && !impl->stopping) asio::post(impl->ioc, [s = std::move(session)] {});
            }
        };
        // The command's own time is the program's: no time-out while it runs.
        timer_.cancel();
        auto owned = std::make_shared<Owned>(Owned{shared_from_this(), impl_.get()});
        auto impl = impl_;
        const bool posted = impl_->hooks.post([owned, impl, label = label_, cmd, args, keep] {
            CommandResult result = impl->hooks.on_command ? impl->hooks.on_command(label, cmd, args)
                                                          : CommandResult::failure("no_handler");
            if (impl->stopping) return;
            asio::post(impl->ioc, [s = std::move(owned->session), result = std::move(result), keep] {
                s->command_done(result, keep);
            });
        });
        if (!posted) {
            owned->session.reset();
            reply(http::status::service_unavailable, "shutting_down", "text/plain; charset=utf-8", false);
        }
    }

    void reply(http::status status, std::string body, const std::string& type, bool keep_alive) {
        auto res = std::make_shared<http::response<http::string_body>>(status, 11);
        res->set(http::field::content_type, type);
        res->set(http::field::cache_control, "no-store");
        res->set("X-Content-Type-Options", "nosniff");
        res->keep_alive(keep_alive);
        res->body() = std::move(body);
        res->prepare_payload();
        arm(impl_->options.header_timeout);  // the reply must be taken in time too
        http::async_write(socket_, *res, [self = shared_from_this(), res, keep_alive](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            if (!keep_alive) {
                self->arm(self->impl_->options.header_timeout);  // a bounded linger
                return self->linger();
            }
            self->read_header();
        });
    }

    // After a refusal the client may still be sending (a body never read): closing at
    // once would reset the connection and lose the answer. Read what comes, up to a
    // bound, until the client closes.
    void linger() {
        lingering_ = true;
        beast::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > kLingerLimit) return self->close();
            self->linger();
        });
    }

    tcp::socket socket_;
    std::shared_ptr<PageServer::Impl> impl_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string token_, rest_, label_;
    bool retired_ = false;
    std::uint64_t id_ = 0;
    std::size_t drained_ = 0;
    asio::steady_timer timer_;
    std::uint64_t served_ = 0;  // requests whose header came
    bool waiting_ = false;
    bool lingering_ = false;
    bool trusted_ = false;
    bool counted_ = false;      // in the server's count of open connections
    char scratch_[4096];
};

void PageServer::Impl::start() {
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    host = "127.0.0.1:" + std::to_string(port);
    origin = "http://" + host;
    accept();
    thread = spawn_thread([this] { ioc.run(); });
}

void PageServer::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (ec) {
            // Mostly the descriptor limit. Freeing the oldest waiting connection makes room
            // for the next one; with nothing to free, trying again at once would spin a core
            // and still serve nothing: pause.
            if (evict_oldest_waiting()) return accept();
            accept_pause.expires_after(options.accept_backoff);
            accept_pause.async_wait([this](beast::error_code wait_ec) {
                if (!wait_ec && acceptor.is_open()) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void PageServer::Impl::admit(tcp::socket socket) {
    if (open_sessions >= options.max_connections && !evict_oldest_waiting()) {
        beast::error_code ignored;
        socket.close(ignored);  // every connection is busy with a request: the new one waits its turn elsewhere
        return;
    }
    std::make_shared<Session>(std::move(socket), shared_from_this())->start();
}

bool PageServer::Impl::evict_oldest_waiting() {
    std::shared_ptr<Session> lingering, stranger, page;
    {
        std::lock_guard lock(sessions_mutex);
        for (auto& [id, weak] : sessions) {  // ordered by id: the oldest first
            auto s = weak.lock();
            if (!s) continue;
            if (s->lingering()) {
                lingering = std::move(s);
                break;
            }
            if (!s->waiting()) continue;
            if (!s->trusted()) {
                if (!stranger) stranger = std::move(s);
            } else if (!page) {
                page = std::move(s);
            }
        }
    }
    const std::shared_ptr<Session>& victim = lingering ? lingering : stranger ? stranger : page;
    if (!victim) return false;
    victim->close();
    return true;
}

std::optional<PageServer::Impl::Entry> PageServer::Impl::lookup(const std::string& token) {
    std::lock_guard lock(mutex);
    auto it = tokens.find(token);
    if (it == tokens.end()) return std::nullopt;
    if (it->second.retired && Clock::now() - it->second.retired_at > options.grace) {
        tokens.erase(it);
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::shared_ptr<Stream>> PageServer::Impl::streams_of(const std::string& token) {
    std::vector<std::shared_ptr<Stream>> found;
    for (auto& [sid, s] : streams) {
        if (s->token == token) found.push_back(s);
    }
    return found;
}

void PageServer::Impl::close_streams_of(const std::string& token) {
    for (auto& s : streams_of(token)) s->close();
}

PageServer::PageServer(std::shared_ptr<PageSource> source, Hooks hooks, Options options)
    : impl_(std::make_shared<Impl>(std::move(source), std::move(hooks), options)) {
    try {
        impl_->start();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("page server: ") + e.what());
    }
}

PageServer::~PageServer() {
    // Close everything on the server thread and let its loop run dry, so that no
    // handler (holding a connection) is left behind.
    impl_->stopping = true;
    asio::post(impl_->ioc, [impl = impl_.get()] {
        beast::error_code ignored;
        impl->acceptor.close(ignored);
        impl->accept_pause.cancel();
        auto streams = impl->streams;
        for (auto& [sid, s] : streams) s->close();
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(impl->sessions_mutex);
            for (auto& [id, weak] : impl->sessions) {
                if (auto s = weak.lock()) open.push_back(std::move(s));
            }
        }
        for (auto& s : open) s->close();
    });
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->ioc.restart();
    impl_->ioc.poll();
    impl_->streams.clear();
}

std::uint16_t PageServer::port() const { return impl_->port; }
std::string PageServer::base_url() const { return impl_->origin; }

std::string PageServer::open(const std::string& label, const std::string& page) {
    const std::string token = random_token();
    std::string old;
    {
        std::lock_guard lock(impl_->mutex);
        if (auto it = impl_->current.find(label); it != impl_->current.end()) old = it->second;
        if (!old.empty()) impl_->tokens.erase(old);
        impl_->tokens[token] = Impl::Entry{label, false, {}};
        impl_->current[label] = token;
    }
    if (!old.empty()) asio::post(impl_->ioc, [impl = impl_.get(), old] { impl->close_streams_of(old); });
    return impl_->origin + "/w/" + token + "/" + page;
}

void PageServer::retire(const std::string& label) {
    std::string token;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->current.find(label);
        if (it == impl_->current.end()) return;
        token = it->second;
        impl_->current.erase(it);
        auto& entry = impl_->tokens[token];
        entry.retired = true;
        entry.retired_at = Clock::now();
    }
    asio::post(impl_->ioc, [impl = impl_.get(), token] { impl->close_streams_of(token); });
}

bool PageServer::emit(const std::string& label, const std::string& event, const std::string& payload_json) {
    nlohmann::json payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return false;
    std::string token;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->current.find(label);
        if (it == impl_->current.end()) return false;
        token = it->second;
    }
    std::string message = "event: vl\ndata: " + nlohmann::json{{"event", event}, {"payload", std::move(payload)}}.dump() + "\n\n";
    asio::post(impl_->ioc, [impl = impl_.get(), token, event, message = std::move(message)] {
        for (auto& [sid, s] : impl->streams) {
            if (s->token == token && s->events.count(event)) s->send(message);
        }
    });
    return true;
}

void PageServer::drop_streams(const std::string& label) {
    std::string token;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->current.find(label);
        if (it == impl_->current.end()) return;
        token = it->second;
    }
    asio::post(impl_->ioc, [impl = impl_.get(), token] { impl->close_streams_of(token); });
}

std::size_t PageServer::connection_count() {
    std::promise<std::size_t> count;
    auto future = count.get_future();
    asio::post(impl_->ioc, [impl = impl_.get(), &count] { count.set_value(impl->open_sessions); });
    return future.get();
}

std::size_t PageServer::stream_count(const std::string& label) {
    std::string token;
    {
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->current.find(label);
        if (it == impl_->current.end()) return 0;
        token = it->second;
    }
    std::promise<std::size_t> count;
    auto future = count.get_future();
    asio::post(impl_->ioc, [impl = impl_.get(), token, &count] {
        count.set_value(impl->streams_of(token).size());
    });
    return future.get();
}

}  // namespace vl::shell
