#include "vl-net/fake/fake_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "vl-net/fake/fake_upgrade.h"
#include "vl-net/fake/test_ca.h"

namespace vl::fake {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-fake-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("fake services: cannot create a temporary folder");
    return pattern;
}

}  // namespace

std::string Request::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequals(n, name)) return v;
    return {};
}

std::size_t Request::header_count(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& h : headers)
        if (iequals(h.first, name)) ++count;
    return count;
}

std::string Request::bearer() const {
    const std::string value = header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (value.compare(0, prefix.size(), prefix) != 0) return {};
    return value.substr(prefix.size());
}

Reply Reply::json(unsigned status, const Json& body) {
    Reply r;
    r.status = status;
    r.body = compact_json(body);
    return r;
}

Reply Reply::raw(unsigned status, std::string body, std::string content_type) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = std::move(content_type);
    return r;
}

struct FakeServer::Impl {
    using Key = std::pair<std::string, std::string>;  // method, path

    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    FakeServer& owner;
    std::filesystem::path dir;
    bool own_dir = false;
    asio::io_context io;
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{io};
    std::uint16_t port = 0;
    std::thread accept_thread;

    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    bool stopping = false;
    bool stall_handshakes = false;
    std::map<Key, Handler> routes;
    std::map<Key, std::deque<Reply>> scripted;
    std::map<std::string, std::shared_ptr<UpgradeRoute>> upgrades;
    std::function<void(const Request&, const Reply&)> observer;
    std::vector<Request> log;
    std::map<std::uint64_t, int> live;  // connection id -> socket, for stop()
    std::list<Connection> connections;  // guarded by mutex
    std::atomic<std::size_t> accepted{0};
    std::atomic<std::size_t> handshakes{0};
    std::chrono::milliseconds idle_timeout{30000};
    std::size_t max_connections = 64;
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> deadlines;  // guarded by mutex
    std::thread idle_thread;

    explicit Impl(FakeServer& o) : owner(o) {}

    void accept_loop();
    void idle_loop();
    // The connection waits for its peer (a deadline is set) or not.
    void watch(std::uint64_t id, bool waiting) {
        {
            std::lock_guard lock(mutex);
            if (waiting) deadlines[id] = std::chrono::steady_clock::now() + idle_timeout;
            else deadlines.erase(id);
        }
        if (waiting) idle_wake.notify_one();
    }
    std::condition_variable idle_wake;
    void serve(tcp::socket socket, std::uint64_t id);
    void serve_tls(TlsStream& stream, std::uint64_t id);
    Reply choose(const Request& request);
    bool stopping_flag() const {
        std::lock_guard lock(mutex);
        return stopping;
    }
    void wait_for_stop() const {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping; });
    }
    bool wait_unless_stopping(std::chrono::milliseconds d) const {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, d, [&] { return stopping; });
    }
};

FakeServer::FakeServer(Options options) : impl_(std::make_unique<Impl>(*this)) {
    Impl& m = *impl_;
    if (options.dir.empty()) {
        m.dir = make_temp_dir();
        m.own_dir = true;
    } else {
        m.dir = options.dir;
        std::filesystem::create_directories(m.dir);
    }
    const TestCa ca = TestCa::generate({"localhost"}, {"127.0.0.1"});
    {
        std::ofstream out(m.dir / "ca.pem", std::ios::binary | std::ios::trunc);
        out << ca.ca_pem;
        if (!out) throw std::runtime_error("fake services: cannot write ca.pem");
    }
    m.tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                      asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    m.tls.use_certificate_chain(asio::buffer(ca.cert_pem));
    m.tls.use_private_key(asio::buffer(ca.key_pem), asio::ssl::context::pem);

    const tcp::endpoint where(asio::ip::make_address("127.0.0.1"), options.port);
    m.acceptor.open(where.protocol());
    m.acceptor.set_option(asio::socket_base::reuse_address(true));
    m.acceptor.bind(where);
    m.acceptor.listen();
    m.port = m.acceptor.local_endpoint().port();
    m.idle_timeout = options.idle_timeout;
    m.max_connections = options.max_connections;
    m.accept_thread = std::thread([&m] { m.accept_loop(); });
    m.idle_thread = std::thread([&m] { m.idle_loop(); });
}

FakeServer::~FakeServer() {
    stop();
    remove_temp_folder();
}

void FakeServer::remove_temp_folder() {
    if (!impl_->own_dir) return;
    std::error_code ec;
    std::filesystem::remove_all(impl_->dir, ec);
    impl_->own_dir = false;
}

void FakeServer::stop() {
    Impl& m = *impl_;
    {
        std::lock_guard lock(m.mutex);
        if (m.stopping) return;
        m.stopping = true;
        // Ends blocking reads and writes on every connection.
        for (const auto& [id, fd] : m.live) ::shutdown(fd, SHUT_RDWR);
    }
    m.wake.notify_all();
    m.idle_wake.notify_all();
    {
        // Wakes the blocking accept.
        boost::system::error_code ec;
        tcp::socket poke(m.io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), m.port), ec);
    }
    if (m.accept_thread.joinable()) m.accept_thread.join();
    if (m.idle_thread.joinable()) m.idle_thread.join();
    boost::system::error_code ec;
    m.acceptor.close(ec);
    std::list<Impl::Connection> conns;
    {
        std::lock_guard lock(m.mutex);
        conns.swap(m.connections);
    }
    for (auto& c : conns)
        if (c.thread.joinable()) c.thread.join();
}

void FakeServer::Impl::idle_loop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
        const auto now = std::chrono::steady_clock::now();
        auto next = now + std::chrono::seconds(1);
        for (auto it = deadlines.begin(); it != deadlines.end();) {
            if (it->second <= now) {
                // Ends the connection's blocking read; its thread then closes it.
                if (auto fd = live.find(it->first); fd != live.end()) ::shutdown(fd->second, SHUT_RDWR);
                it = deadlines.erase(it);
            } else {
                next = std::min(next, it->second);
                ++it;
            }
        }
        idle_wake.wait_until(lock, next);
    }
}

void FakeServer::Impl::accept_loop() {
    for (;;) {
        tcp::socket socket(io);
        boost::system::error_code ec;
        acceptor.accept(socket, ec);
        if (ec) {
            // Out of descriptors, say: try again in a while rather than spin.
            if (!wait_unless_stopping(std::chrono::milliseconds(100))) return;
            continue;
        }
        std::lock_guard lock(mutex);
        if (stopping) return;
        if (live.size() >= max_connections) {
            socket.close(ec);  // too many at once: this one is turned away
            continue;
        }
        // Reap the threads of connections that have ended.
        for (auto it = connections.begin(); it != connections.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = connections.erase(it);
            } else {
                ++it;
            }
        }
        const std::uint64_t id = ++accepted;
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Registered before the thread starts, so stop() can always reach the socket.
        live[id] = socket.native_handle();
        connections.push_back(Connection{std::thread([this, s = std::move(socket), id, done]() mutable {
                                             serve(std::move(s), id);
                                             done->store(true);
                                         }),
                                         done});
    }
}

void FakeServer::Impl::serve(tcp::socket socket, std::uint64_t id) {
    {
        bool stall = false;
        {
            std::lock_guard lock(mutex);
            stall = stall_handshakes;
        }
        if (stall) wait_for_stop();
    }
    {
        TlsStream stream(std::move(socket), tls);
        boost::system::error_code ec;
        if (!stopping_flag()) {
            watch(id, true);
            stream.handshake(asio::ssl::stream_base::server, ec);
            watch(id, false);
            if (!ec) {
                ++handshakes;
                serve_tls(stream, id);
            }
        }
        // Forget the socket before it closes, so stop() never touches a reused number.
        {
            std::lock_guard lock(mutex);
            live.erase(id);
            deadlines.erase(id);
        }
        stream.next_layer().shutdown(tcp::socket::shutdown_both, ec);
        stream.next_layer().close(ec);
    }
}

void FakeServer::Impl::serve_tls(TlsStream& stream, std::uint64_t id) {
    beast::flat_buffer buffer;
    for (;;) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(64 * 1024);
        parser.body_limit(8 * 1024 * 1024);
        boost::system::error_code ec;
        watch(id, true);
        http::read(stream, buffer, parser, ec);
        watch(id, false);
        if (ec) return;
        HttpRequestMessage& message = parser.get();

        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        const auto q = request.target.find('?');
        request.path = request.target.substr(0, q);
        if (q != std::string::npos) request.query = request.target.substr(q + 1);
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = message.body();
        request.connection = id;

        std::shared_ptr<UpgradeRoute> up;
        if (beast::websocket::is_upgrade(message)) {
            std::lock_guard lock(mutex);
            if (auto it = upgrades.find(request.path); it != upgrades.end()) up = it->second;
        }
        if (up) {
            {
                std::lock_guard lock(mutex);
                log.push_back(request);
            }
            up->run(stream, message, buffer, request, owner);
            return;
        }

        const Reply reply = choose(request);
        std::function<void(const Request&, const Reply&)> watch;
        {
            std::lock_guard lock(mutex);
            log.push_back(request);
            watch = observer;
        }
        if (watch) watch(request, reply);

        if (reply.delay.count() > 0 && !wait_unless_stopping(reply.delay)) return;
        if (reply.fault == Reply::Fault::close_before_headers) return;
        if (reply.fault == Reply::Fault::stall_before_headers) {
            wait_for_stop();
            return;
        }

        if (reply.write_raw) {
            reply.write_raw([&](std::string_view bytes) {
                boost::system::error_code wec;
                asio::write(stream, asio::buffer(bytes.data(), bytes.size()), wec);
                return !wec;
            });
            return;
        }
        http::response<http::string_body> response;
        response.version(11);
        response.result(reply.status);
        if (!reply.content_type.empty()) response.set(http::field::content_type, reply.content_type);
        for (const auto& [name, value] : reply.headers) response.insert(name, value);
        const bool keep = reply.keep_alive && message.keep_alive();
        response.keep_alive(keep);
        response.body() = reply.body;
        response.prepare_payload();

        if (reply.fault == Reply::Fault::endless_body) {
            response.body().clear();
            response.chunked(true);
            http::response_serializer<http::string_body> serializer(response);
            http::write_header(stream, serializer, ec);
            const std::string piece = reply.body.empty() ? std::string(1, ' ') : reply.body;
            char size_line[32];
            const int n = std::snprintf(size_line, sizeof size_line, "%zx\r\n", piece.size());
            while (!ec && !stopping_flag()) {
                const std::array<asio::const_buffer, 3> chunk{asio::buffer(size_line, static_cast<std::size_t>(n)),
                                                              asio::buffer(piece), asio::buffer("\r\n", 2)};
                asio::write(stream, chunk, ec);
            }
            return;
        }
        if (reply.fault == Reply::Fault::none) {
            http::write(stream, response, ec);
            if (ec || !keep) return;
            continue;
        }
        // Headers promise the whole body; only half of it follows.
        http::response_serializer<http::string_body> serializer(response);
        http::write_header(stream, serializer, ec);
        if (ec) return;
        asio::write(stream, asio::buffer(reply.body.data(), reply.body.size() / 2), ec);
        if (reply.fault == Reply::Fault::stall_mid_body) wait_for_stop();
        return;
    }
}

Reply FakeServer::Impl::choose(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex);
        const Key key{request.method, request.path};
        if (auto it = scripted.find(key); it != scripted.end() && !it->second.empty()) {
            Reply r = std::move(it->second.front());
            it->second.pop_front();
            return r;
        }
        if (auto it = routes.find(key); it != routes.end()) handler = it->second;
    }
    if (handler) return handler(request);
    return Reply::json(404, Json{{"error", Json{{"code", "not_found"}}}});
}

bool FakeServer::stopping() const { return impl_->stopping_flag(); }

bool FakeServer::wait_unless_stopping(std::chrono::milliseconds d) const { return impl_->wait_unless_stopping(d); }

std::uint16_t FakeServer::port() const { return impl_->port; }

std::string FakeServer::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::string FakeServer::base_url() const { return "https://" + host(); }

std::filesystem::path FakeServer::ca_file() const { return impl_->dir / "ca.pem"; }

// The calendar is only a link opened in a browser: it keeps the build's host; the
// messenger's links point at the stand-in itself.
Endpoints FakeServer::endpoints() const {
    return Endpoints{host(), host(), host(), Endpoints::production().calendar_host, host()};
}

NetConfig FakeServer::net_config() const {
    NetConfig config;
    config.endpoints = endpoints();
    config.trust.ca_file = ca_file().string();
    return config;
}

void FakeServer::route(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void FakeServer::script(std::string method, std::string path, Reply reply) {
    std::lock_guard lock(impl_->mutex);
    impl_->scripted[{std::move(method), std::move(path)}].push_back(std::move(reply));
}

void FakeServer::upgrade(std::string path, std::shared_ptr<UpgradeRoute> route) {
    std::lock_guard lock(impl_->mutex);
    impl_->upgrades[std::move(path)] = std::move(route);
}

void FakeServer::watch_idle(std::uint64_t connection, bool waiting) { impl_->watch(connection, waiting); }

void FakeServer::stall_handshakes(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->stall_handshakes = on;
}

void FakeServer::on_request(std::function<void(const Request&, const Reply&)> observer) {
    std::lock_guard lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

std::vector<Request> FakeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->log;
}

void FakeServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->log.clear();
}

std::size_t FakeServer::connections() const { return impl_->accepted.load(); }

std::size_t FakeServer::tls_connections() const { return impl_->handshakes.load(); }

}  // namespace vl::fake
