// The loopback page server on a real socket: what it refuses before any handler runs,
// the pages it serves, commands and event streams.
#include <utility>

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <fstream>
#include <sstream>
#include <thread>

#include "vl-shell/src/page_server.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vl::shell {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

class MemSource : public PageSource {
public:
    std::map<std::string, std::string> files;
    std::optional<std::string> get(std::string_view path) const override {
        auto it = files.find(std::string(path));
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool decision(std::string_view command, std::string_view, bool own_content) const override {
        return own_content && command != "forbidden";
    }
};

struct Call {
    std::string label, cmd, args;
};

// The server with a stand-in main thread (every command on a short thread of its own).
struct Fixture {
    explicit Fixture(PageServer::Options options = {}) {
        source = std::make_shared<MemSource>();
        source->files["/index.html"] = "<!doctype html><html><HEAD lang=x><title>t</title></head><body></body></html>";
        source->files["/app.js"] = "console.log('<head>');";
        source->files["/img/a.png"] = std::string("\x89PNG\0\1", 6);
        PageServer::Hooks hooks;
        hooks.post = [](std::function<void()> f) {
            std::thread(std::move(f)).detach();
            return true;
        };
        hooks.on_command = [this](const std::string& label, const std::string& cmd, const std::string& args) {
            std::lock_guard lock(mutex);
            calls.push_back({label, cmd, args});
            if (cmd == "fails") return CommandResult::failure("it_failed");
            return CommandResult::value(R"({"echo":)" + args + "}");
        };
        server = std::make_unique<PageServer>(source, std::move(hooks), options);
        port = server->port();
        settings_url = server->open("settings", "index.html");
        token = settings_url.substr(settings_url.find("/w/") + 3, 32);
    }
    std::size_t call_count() {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    std::shared_ptr<MemSource> source;
    std::unique_ptr<PageServer> server;
    std::uint16_t port = 0;
    std::string settings_url, token;
    std::mutex mutex;
    std::vector<Call> calls;
};

// A raw HTTP connection: requests exactly as written, replies read by hand.
class Conn {
public:
    explicit Conn(std::uint16_t port) : socket_(io_) {
        socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        socket_.non_blocking(true);
    }
    void send(const std::string& raw) {
        socket_.non_blocking(false);
        asio::write(socket_, asio::buffer(raw));
        socket_.non_blocking(true);
    }
    // Reads until `needle` has arrived (true), the peer closes or the time runs out.
    bool read_until(const std::string& needle, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (data_.find(needle) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            char buf[4096];
            boost::system::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (ec) return data_.find(needle) != std::string::npos;
            data_.append(buf, n);
        }
        return true;
    }
    // One whole response (status, body); consumes it.
    std::pair<int, std::string> response() {
        if (!read_until("\r\n\r\n")) return {0, data_};
        const std::size_t head_end = data_.find("\r\n\r\n") + 4;
        const std::string head = data_.substr(0, head_end);
        const int status = std::stoi(head.substr(9, 3));
        std::size_t length = 0;
        auto at = head.find("Content-Length: ");
        if (at != std::string::npos) length = std::stoul(head.substr(at + 16));
        while (data_.size() < head_end + length) {
            if (!more()) break;
        }
        std::string body = data_.substr(head_end, length);
        last_head_ = head;
        data_.erase(0, std::min(data_.size(), head_end + length));
        return {status, body};
    }
    // True when the server closes the connection within the limit.
    bool closed_within(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            char buf[4096];
            boost::system::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (ec) return true;
            data_.append(buf, n);
        }
        return false;
    }
    const std::string& last_head() const { return last_head_; }
    const std::string& data() const { return data_; }

private:
    bool more() {
        const auto end = std::chrono::steady_clock::now() + 3000ms;
        while (std::chrono::steady_clock::now() < end) {
            char buf[4096];
            boost::system::error_code ec;
            const std::size_t n = socket_.read_some(asio::buffer(buf), ec);
            if (ec == asio::error::would_block) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (ec) return false;
            data_.append(buf, n);
            return true;
        }
        return false;
    }

    asio::io_context io_;
    tcp::socket socket_;
    std::string data_, last_head_;
};

std::string post(const std::string& path, const std::string& host, const std::string& origin, const std::string& body,
                 const std::string& extra = "") {
    std::string r = "POST " + path + " HTTP/1.1\r\n";
    if (!host.empty()) r += "Host: " + host + "\r\n";
    if (!origin.empty()) r += "Origin: " + origin + "\r\n";
    r += "Content-Type: text/plain;charset=UTF-8\r\n" + extra;
    if (extra.find("Transfer-Encoding") == std::string::npos) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

std::string get(const std::string& path, const std::string& host) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

TEST(PageServerSecurity, RefusedBeforeAnyHandlerRuns) {
    PageServer::Options options;
    options.grace = 100ms;
    options.max_body = 4096;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    const std::string origin = "http://" + self;
    const std::string invoke = "/w/" + f.token + "/__vl/invoke";
    const std::string body = R"({"cmd":"ui_send","args":{"msg":"x"}})";

    f.server->open("old", "index.html");
    const std::string old_url = f.server->open("old", "index.html");  // a rebuilt window: the first token is gone
    const std::string old = old_url.substr(old_url.find("/w/") + 3, 32);
    f.server->retire("old");
    std::this_thread::sleep_for(150ms);  // past the grace

    std::string big(options.max_body + 1, 'x');
    std::string chunked_big = "1001\r\n" + std::string(0x1001, 'y') + "\r\n0\r\n\r\n";
    const std::string foreign = "http://127.0.0.1:" + std::to_string(f.port == 65535 ? 1 : f.port + 1);

    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"a foreign loopback Origin", post(invoke, self, foreign, body), 403},
        {"an Origin of another scheme", post(invoke, self, "https://" + self, body), 403},
        {"no Origin", post(invoke, self, "", body), 403},
        {"the opaque Origin", post(invoke, self, "null", body), 403},
        {"no token", post("/w//__vl/invoke", self, origin, body), 404},
        {"no window folder", post("/__vl/invoke", self, origin, body), 404},
        {"a wrong token", post("/w/0123456789abcdef0123456789abcdef/__vl/invoke", self, origin, body), 404},
        {"a token in another case", post("/w/" + [&] {
             std::string t = f.token;
             for (auto& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return t;
         }() + "/__vl/invoke", self, origin, body), 404},
        {"a retired token after the grace", post("/w/" + old + "/__vl/invoke", self, origin, body), 404},
        {"a rebinding Host", post(invoke, "rebind.test:" + std::to_string(f.port), origin, body), 421},
        {"a Host without port", post(invoke, "127.0.0.1", origin, body), 421},
        {"localhost as Host", post(invoke, "localhost:" + std::to_string(f.port), origin, body), 421},
        {"no Host", post(invoke, "", origin, body), 421},
        {"a second Host", post(invoke, self, origin, body, "Host: rebind.test\r\n"), 421},
        {"the own Host twice", post(invoke, self, origin, body, "Host: " + self + "\r\n"), 421},
        {"an oversized body", post(invoke, self, origin, big), 413},
        {"an oversized chunked body", post(invoke, self, origin, chunked_big, "Transfer-Encoding: chunked\r\n"), 413},
        {"a dot-dot path", get("/w/" + f.token + "/../w/" + f.token + "/index.html", self), 404},
        {"a dot-dot path to a command", post("/w/" + f.token + "/../__vl/invoke", self, origin, body), 404},
        {"a percent-encoded name", get("/w/" + f.token + "/%69ndex.html", self), 404},
        {"an events stream of a wrong token", get("/w/0123456789abcdef0123456789abcdef/__vl/events", self), 404},
        {"a method other than GET and POST", "PUT " + invoke + " HTTP/1.1\r\nHost: " + self + "\r\nContent-Length: 0\r\n\r\n", 405},
    };
    for (const auto& c : cases) {
        Conn conn(f.port);
        conn.send(c.request);
        EXPECT_EQ(conn.response().first, c.status) << c.what;
    }
    EXPECT_EQ(f.call_count(), 0u);

    // The same request with the right Host and Origin goes through.
    Conn conn(f.port);
    conn.send(post(invoke, self, origin, body));
    auto [status, reply] = conn.response();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(nlohmann::json::parse(reply), nlohmann::json::parse(R"({"ok":true,"value":{"echo":{"msg":"x"}}})"));
    ASSERT_EQ(f.call_count(), 1u);
    EXPECT_EQ(f.calls[0].label, "settings");
}

TEST(PageServerPages, ServedByteExactWithTheBridgeFirstInTheHeadOfHtmlOnly) {
    Fixture f;
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    Conn conn(f.port);  // one keep-alive connection for all of them
    conn.send(get("/w/" + f.token + "/index.html", self));
    auto [s1, html] = conn.response();
    EXPECT_EQ(s1, 200);
    EXPECT_NE(conn.last_head().find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(conn.last_head().find("Cache-Control: no-store"), std::string::npos);
    EXPECT_EQ(html, std::string("<!doctype html><html><HEAD lang=x><script>") + kBridgeScript +
                        "</script><title>t</title></head><body></body></html>");

    conn.send(get("/w/" + f.token + "/app.js", self));
    auto [s2, js] = conn.response();
    EXPECT_EQ(s2, 200);
    EXPECT_EQ(js, "console.log('<head>');");
    EXPECT_NE(conn.last_head().find("Content-Type: text/javascript"), std::string::npos);

    conn.send(get("/w/" + f.token + "/img/a.png", self));
    auto [s3, png] = conn.response();
    EXPECT_EQ(s3, 200);
    EXPECT_EQ(png, std::string("\x89PNG\0\1", 6));
    EXPECT_NE(conn.last_head().find("Content-Type: image/png"), std::string::npos);

    conn.send(get("/w/" + f.token + "/missing.css", self));
    EXPECT_EQ(conn.response().first, 404);
    conn.send(get("/w/" + f.token + "/img//a.png", self));
    EXPECT_EQ(conn.response().first, 404);

    EXPECT_EQ(content_type_for("/fonts/x.WOFF2"), "font/woff2");
    EXPECT_EQ(content_type_for("/a.b/noext"), "application/octet-stream");
}

TEST(PageServerCommands, RunWithTheWindowsLabelAndAnswerValueOrCode) {
    PageServer::Options options;
    options.grace = 300ms;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    const std::string origin = "http://" + self;
    auto call = [&](const std::string& token, const std::string& body) {
        Conn conn(f.port);
        conn.send(post("/w/" + token + "/__vl/invoke", self, origin, body));
        return conn.response();
    };
    auto [s1, r1] = call(f.token, R"({"cmd":"fails","args":null})");
    EXPECT_EQ(s1, 200);
    EXPECT_EQ(nlohmann::json::parse(r1), nlohmann::json::parse(R"({"ok":false,"error":"it_failed"})"));
    EXPECT_EQ(call(f.token, R"({"cmd":"forbidden"})").first, 403);
    EXPECT_EQ(call(f.token, R"({"args":{}})").first, 400);
    EXPECT_EQ(call(f.token, R"(not json)").first, 400);

    // A closed window's page may still deliver ui_send during the grace, nothing else.
    f.server->retire("settings");
    EXPECT_EQ(call(f.token, R"({"cmd":"ui_send","args":{"msg":"last edit"}})").first, 200);
    EXPECT_EQ(call(f.token, R"({"cmd":"pill_size","args":{}})").first, 404);
    Conn events(f.port);
    events.send(get("/w/" + f.token + "/__vl/events", self));
    EXPECT_EQ(events.response().first, 404);

    std::lock_guard lock(f.mutex);
    ASSERT_EQ(f.calls.size(), 2u);
    EXPECT_EQ(f.calls[0].cmd, "fails");
    EXPECT_EQ(f.calls[0].args, "null");
    EXPECT_EQ(f.calls[1].label, "settings");
    EXPECT_EQ(f.calls[1].args, R"({"msg":"last edit"})");
}

TEST(PageServerEvents, ListenedEventsReachOnlyThatWindowsStream) {
    Fixture f;
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    const std::string origin = "http://" + self;
    const std::string panel_url = f.server->open("panel", "panel.html");
    const std::string panel = panel_url.substr(panel_url.find("/w/") + 3, 32);

    Conn stream(f.port);
    stream.send(get("/w/" + f.token + "/__vl/events", self));
    ASSERT_TRUE(stream.read_until("\n\n", 3000ms));
    ASSERT_TRUE(stream.read_until("event: hello\ndata: {\"sid\":\""));
    ASSERT_TRUE(stream.read_until("\"}\n\n"));
    const std::string& d = stream.data();
    const std::size_t at = d.find("\"sid\":\"") + 7;
    const std::string sid = d.substr(at, d.find('"', at) - at);
    EXPECT_NE(d.find("Content-Type: text/event-stream"), std::string::npos);
    EXPECT_EQ(f.server->stream_count("settings"), 1u);

    // Not listened yet: nothing is sent.
    EXPECT_TRUE(f.server->emit("settings", "ui", R"({"n":0})"));

    auto listen = [&](const std::string& token, const std::string& what, const std::string& event) {
        Conn c(f.port);
        c.send(post("/w/" + token + "/__vl/" + what, self, origin, R"({"sid":")" + sid + R"(","event":")" + event + "\"}"));
        return c.response().first;
    };
    EXPECT_EQ(listen(panel, "listen", "ui"), 404);  // another window cannot subscribe to this stream
    EXPECT_EQ(listen(f.token, "listen", "ui"), 200);
    EXPECT_TRUE(f.server->emit("settings", "ui", R"({"n":1, "text":"a\nb"})"));
    EXPECT_TRUE(f.server->emit("panel", "ui", R"({"n":2})"));
    EXPECT_TRUE(f.server->emit("settings", "other", R"({"n":3})"));
    EXPECT_FALSE(f.server->emit("settings", "ui", "{oops"));
    EXPECT_FALSE(f.server->emit("result", "ui", "{}"));
    EXPECT_EQ(listen(f.token, "unlisten", "ui"), 200);
    EXPECT_TRUE(f.server->emit("settings", "ui", R"({"n":4})"));
    EXPECT_EQ(listen(f.token, "listen", "ui"), 200);
    EXPECT_TRUE(f.server->emit("settings", "ui", R"({"n":5})"));
    ASSERT_TRUE(stream.read_until("\"n\":5"));
    const std::string all = stream.data();
    EXPECT_NE(all.find("event: vl\ndata: {\"event\":\"ui\",\"payload\":{\"n\":1,\"text\":\"a\\nb\"}}\n\n"), std::string::npos);
    for (const char* absent : {"\"n\":0", "\"n\":2", "\"n\":3", "\"n\":4"}) {
        EXPECT_EQ(all.find(absent), std::string::npos) << absent;
    }

    // A retired window's streams close.
    f.server->retire("settings");
    EXPECT_FALSE(stream.read_until("never", 300ms));
    EXPECT_EQ(f.server->stream_count("settings"), 0u);
}

// --- a local client that holds connections

// The stream's "sid" once its hello has come.
bool open_stream(Conn& c, const std::string& token, const std::string& self) {
    c.send(get("/w/" + token + "/__vl/events", self));
    return c.read_until("\"}\n\n");
}

TEST(PageServerLimits, SilentAndIdleConnectionsAreClosedInTime) {
    PageServer::Options options;
    options.header_timeout = 150ms;
    options.idle_timeout = 400ms;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    struct Case {
        const char* what;
        std::string sent;      // then nothing more
        bool answered_first;   // a whole request: its reply comes, then the idle wait
    };
    const std::vector<Case> cases = {
        {"nothing at all", "", false},
        {"half a request line", "GET /w/" + f.token, false},
        {"a header without its end", "GET /w/" + f.token + "/index.html HTTP/1.1\r\nHost: " + self + "\r\n", false},
        {"a body that never comes", "POST /w/" + f.token + "/__vl/invoke HTTP/1.1\r\nHost: " + self +
                                        "\r\nOrigin: http://" + self + "\r\nContent-Length: 50\r\n\r\n{\"cmd\"", false},
        {"a keep-alive connection after its request", get("/w/" + f.token + "/index.html", self), true},
    };
    for (const auto& c : cases) {
        Conn conn(f.port);
        if (!c.sent.empty()) conn.send(c.sent);
        if (c.answered_first) {
            EXPECT_EQ(conn.response().first, 200) << c.what;
            EXPECT_FALSE(conn.closed_within(200ms)) << c.what << ": closed before the idle time";
        }
        EXPECT_TRUE(conn.closed_within(3000ms)) << c.what;
    }
    EXPECT_EQ(f.call_count(), 0u);
}

TEST(PageServerLimits, ASlowHeaderOnAReusedConnectionHasOnlyTheHeadersTime) {
    PageServer::Options options;
    options.header_timeout = 150ms;
    options.idle_timeout = 20s;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    Conn reused(f.port);
    reused.send(get("/w/" + f.token + "/index.html", self));
    EXPECT_EQ(reused.response().first, 200);
    reused.send("GET /w/");  // the first byte ends the idle wait
    EXPECT_TRUE(reused.closed_within(5000ms)) << "the idle time was granted to a started header";
}

TEST(PageServerLimits, AtTheCapTheOldestWaitingConnectionMakesRoom) {
    PageServer::Options options;
    options.max_connections = 4;
    options.header_timeout = 60s;  // only the cap may close them here
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    std::vector<std::unique_ptr<Conn>> silent;
    for (int i = 0; i < 10; ++i) silent.push_back(std::make_unique<Conn>(f.port));
    Conn page(f.port);
    page.send(get("/w/" + f.token + "/index.html", self));
    EXPECT_EQ(page.response().first, 200);
    EXPECT_LE(f.server->connection_count(), 4u);
    // The oldest went first; the newest silent ones are still there.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(silent[static_cast<std::size_t>(i)]->closed_within(3000ms)) << i;
    EXPECT_FALSE(silent[9]->closed_within(100ms));
}

// A local process floods the server with refused requests (a wrong Host) and keeps every
// socket open, round after round, well past the cap; meanwhile the page loads, changes a
// setting and goes on using its keep-alive connection. Every one of those is served.
TEST(PageServerLimits, RefusedRequestsHeldOpenNeverCrowdOutThePage) {
    PageServer::Options options;
    options.max_connections = 16;
    options.header_timeout = 60s;  // refused sessions would linger for the whole test
    options.idle_timeout = 60s;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    const std::string origin = "http://" + self;
    const std::string page_path = "/w/" + f.token + "/index.html";
    const std::string invoke = "/w/" + f.token + "/__vl/invoke";

    Conn kept(f.port);  // the page's own keep-alive connection, from before the flood
    kept.send(get(page_path, self));
    ASSERT_EQ(kept.response().first, 200);

    // Held open by this side; the oldest let go past four times the cap, as a flooder
    // that keeps a few hundred sockets against a cap of 256 would.
    std::deque<std::unique_ptr<Conn>> flood;
    auto flood_round = [&] {
        while (flood.size() > 64) flood.pop_front();
        const std::size_t first = flood.size();
        for (int i = 0; i < 24; ++i) {
            try {
                flood.push_back(std::make_unique<Conn>(f.port));
                flood.back()->send(get(page_path, "attacker.test:" + std::to_string(f.port)));
            } catch (const std::exception&) {
                // closed before the request was written: room was made for a later one
            }
        }
        // Each is answered (421) or made room for a later one; either way the server has seen it.
        for (std::size_t i = first; i < flood.size(); ++i) (void)flood[i]->read_until("\r\n\r\n", 2000ms);
    };
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread flooder([&] {
        while (!stop) {
            flood_round();
            ++rounds;
        }
    });
    while (rounds < 1) std::this_thread::sleep_for(1ms);

    int loads_failed = 0, changes_failed = 0, kept_failed = 0;
    std::size_t tries = 0;
    // At least a dozen of each, and on until the flood has come round three more times.
    for (const int start = rounds; tries < 12 || (rounds < start + 3 && tries < 2000); ++tries) {
        // A request whose connection is closed under it (a write that fails) is not served.
        auto served = [](Conn& conn, const std::string& request) {
            try {
                conn.send(request);
                return conn.response().first == 200;
            } catch (const std::exception&) {
                return false;
            }
        };
        Conn load(f.port);
        if (!served(load, get(page_path, self))) ++loads_failed;
        Conn change(f.port);
        if (!served(change, post(invoke, self, origin, R"({"cmd":"ui_send","args":{"op":"set","key":"theme"}})")))
            ++changes_failed;
        if (!served(kept, get("/w/" + f.token + "/app.js", self))) ++kept_failed;
    }
    stop = true;
    flooder.join();
    EXPECT_EQ(loads_failed, 0) << "page loads refused during the flood";
    EXPECT_EQ(changes_failed, 0) << "setting changes refused during the flood";
    EXPECT_EQ(kept_failed, 0) << "the page's keep-alive connection was pushed out";
    EXPECT_EQ(f.call_count(), tries);
    EXPECT_LE(f.server->connection_count(), 16u);
}

TEST(PageServerLimits, ANewStreamOfAWindowClosesItsOldestBeyondTheCap) {
    PageServer::Options options;
    options.max_streams_per_window = 2;
    Fixture f(options);
    const std::string self = "127.0.0.1:" + std::to_string(f.port);
    const std::string panel_url = f.server->open("panel", "panel.html");
    const std::string panel = panel_url.substr(panel_url.find("/w/") + 3, 32);
    Conn other(f.port);
    ASSERT_TRUE(open_stream(other, panel, self));
    std::vector<std::unique_ptr<Conn>> streams;
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<Conn>(f.port));
        ASSERT_TRUE(open_stream(*streams.back(), f.token, self)) << i;
    }
    EXPECT_TRUE(streams[0]->closed_within(3000ms));
    EXPECT_FALSE(streams[2]->closed_within(100ms));
    EXPECT_EQ(f.server->stream_count("settings"), 2u);
    EXPECT_EQ(f.server->stream_count("panel"), 1u);  // another window's stream is not touched
}

#ifndef _WIN32
// CPU time of a process so far (user and system).
std::chrono::milliseconds cpu_time(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string skip;
    for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return std::chrono::milliseconds((utime + stime) * 1000 / sysconf(_SC_CLK_TCK));
}

TEST(PageServerLimits, AtTheDescriptorLimitTheServerNeitherSpinsNorStopsServing) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' type checks open a pipe of their own, which the limit refuses.
    GTEST_SKIP() << "needs a build without sanitizers";
#endif
    // The server runs in a child with a low descriptor limit; the connections come from here.
    int port_pipe[2], stop_pipe[2];
    ASSERT_EQ(pipe(port_pipe), 0);
    ASSERT_EQ(pipe(stop_pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(port_pipe[0]);
        close(stop_pipe[1]);
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        PageServer::Options options;
        options.max_connections = 10000;  // above the limit: the limit is met first
        options.header_timeout = 60s;
        options.accept_backoff = 20ms;
        auto f = std::make_unique<Fixture>(options);
        const std::string line = std::to_string(f->port) + " " + f->token + "\n";
        if (write(port_pipe[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(4);
        char c;
        while (read(stop_pipe[0], &c, 1) > 0) {
        }
        _exit(0);  // no destructors: this is a copy of the test process
    }
    close(port_pipe[1]);
    close(stop_pipe[0]);
    char buf[128] = {};
    ASSERT_GT(read(port_pipe[0], buf, sizeof buf - 1), 0);
    std::istringstream in(buf);
    int port = 0;
    std::string token;
    in >> port >> token;
    const std::string self = "127.0.0.1:" + std::to_string(port);

    std::vector<std::unique_ptr<Conn>> held;
    for (int i = 0; i < 300; ++i) held.push_back(std::make_unique<Conn>(static_cast<std::uint16_t>(port)));
    Conn page(static_cast<std::uint16_t>(port));
    page.send(get("/w/" + token + "/index.html", self));
    const auto [status, body] = page.response();
    EXPECT_EQ(status, 200);
    // Settled: no accept loop spinning on the limit.
    std::this_thread::sleep_for(200ms);
    const auto before = cpu_time(child);
    std::this_thread::sleep_for(500ms);
    const auto used = cpu_time(child) - before;
    EXPECT_LT(used, 150ms) << "the server kept a core busy";
    // And it still serves.
    Conn again(static_cast<std::uint16_t>(port));
    again.send(get("/w/" + token + "/index.html", self));
    EXPECT_EQ(again.response().first, 200);

    close(stop_pipe[1]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << wstatus;
    close(port_pipe[0]);
}
#endif

TEST(PageServerTokens, AreFreshRandom128BitHex) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string t = random_token();
        ASSERT_EQ(t.size(), 32u);
        EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace vl::shell

#include "vl-shell/src/sim.h"

namespace vl::shell {
namespace {

TEST(ShellCommands, RunOnTheMainThreadWithTheCallingWindowsLabel) {
    std::atomic<bool> on_main{false};
    std::string seen_label;
    ShellConfig config;
    config.pages = std::make_shared<MemSource>();
    Shell* self = nullptr;
    config.on_command = [&](const std::string& label, const std::string& cmd, const std::string&) {
        on_main = self->on_main_thread();
        seen_label = label;
        return CommandResult::value("\"" + cmd + "\"");
    };
    Shell shell(std::move(config), std::make_shared<SimBackend>());
    self = &shell;
    std::thread loop([&] { shell.run(); });
    WindowAttrs a;
    a.label = "result";
    a.page = "result.html";
    auto w = shell.build_window(a).window;
    ASSERT_TRUE(w);
    const std::string origin = shell.base_url();
    const std::string path = w->url().substr(origin.size(), w->url().rfind('/') - origin.size()) + "/__vl/invoke";
    Conn conn(shell.pages().port());
    conn.send(post(path, origin.substr(7), origin, R"({"cmd":"result_data","args":{}})"));
    auto [status, body] = conn.response();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, R"({"ok":true,"value":"result_data"})");
    EXPECT_TRUE(on_main.load());
    EXPECT_EQ(seen_label, "result");
    // Once the loop has ended, a command is answered at once, unhandled.
    shell.exit(0);
    loop.join();
    Conn late(shell.pages().port());
    late.send(post(path, origin.substr(7), origin, R"({"cmd":"result_data","args":{}})"));
    EXPECT_EQ(late.response().first, 503);
}

}  // namespace
}  // namespace vl::shell
