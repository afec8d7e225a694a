// The client against the loopback stand-in: real TLS with a test authority, real
// connection reuse, scripted replies and failures.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/api.h"
#include "vl-net/src/fetch.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using fake::Reply;

// Loopback only: no proxy from the environment may step in.
const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

constexpr auto quick = 2000ms;  // calls that should succeed
constexpr auto short_limit = 300ms;  // calls that should time out

struct ManualClock {
    std::shared_ptr<std::atomic<long long>> ms = std::make_shared<std::atomic<long long>>(0);
    MonotonicClock fn() const {
        const auto base = std::chrono::steady_clock::now();
        return [base, t = ms] { return base + std::chrono::milliseconds(t->load()); };
    }
    void advance(std::chrono::milliseconds d) const { *ms += d.count(); }
};

class ClientTest : public ::testing::Test {
protected:
    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    ManualClock clock;
    NetConfig config = [&] {
        NetConfig c = server.net_config();
        c.clock = clock.fn();
        return c;
    }();
    ApiClient client{config};

    std::string url(std::string_view path) const { return server.base_url() + std::string(path); }
    ApiResponse post(std::string_view path, const Json& body = Json::object(), std::string_view bearer = "",
                     std::chrono::milliseconds timeout = quick) {
        return client.post_json(url(path), bearer, body, timeout);
    }
    std::set<std::uint64_t> connection_ids() const {
        std::set<std::uint64_t> ids;
        for (const auto& r : server.requests()) ids.insert(r.connection);
        return ids;
    }
};

TEST_F(ClientTest, RefusesPlainHttpWithoutOpeningAConnection) {
    const std::string plain = "http://" + server.host() + "/v1/account";
    const std::string capital = "HTTPS://" + server.host() + "/v1/account";
    for (const std::string& u : {plain, capital, std::string("https:/"), std::string()}) {
        EXPECT_EQ(client.post_json(u, "k", Json::object(), quick).code(), "https_required") << u;
        EXPECT_EQ(get_json(config, u, quick).code(), "https_required") << u;
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server.connections(), 0u);
}

TEST_F(ClientTest, SendsExactlyTheHeadersAndCompactSortedBody) {
    struct Case {
        std::string bearer;
        Json body;
        std::string want_body;
    } cases[] = {
        {"", Json::object(), "{}"},
        {"dk-1", Json{{"text", "Hi \xD0\x9F"}, {"context", ""}, {"fixes", Json::array({Json::array({"a", "b"})})}},
         "{\"context\":\"\",\"fixes\":[[\"a\",\"b\"]],\"text\":\"Hi \xD0\x9F\"}"},
        {"dk-2", Json{{"text", "cut\xD0"}}, "{\"text\":\"cut\xEF\xBF\xBD\"}"},
    };
    for (const auto& c : cases) {
        server.clear_requests();
        server.script("POST", "/v1/text/correct", Reply::json(200, Json{{"text", "ok"}}));
        const ApiResponse r = post("/v1/text/correct", c.body, c.bearer);
        ASSERT_TRUE(r.is_reply()) << r.code();
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        const fake::Request& req = log[0];
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.target, "/v1/text/correct");
        EXPECT_EQ(req.body, c.want_body);
        EXPECT_EQ(req.header_count("Content-Type"), 1u);
        EXPECT_EQ(req.header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(req.header("Content-Length"), std::to_string(c.want_body.size()));
        EXPECT_EQ(req.header("Host"), server.host());
        EXPECT_EQ(req.header_count("Expect"), 0u);
        if (c.bearer.empty()) {
            EXPECT_EQ(req.header_count("Authorization"), 0u);
        } else {
            EXPECT_EQ(req.header_count("Authorization"), 1u);
            EXPECT_EQ(req.header("Authorization"), "Bearer " + c.bearer);
        }
        std::set<std::string> names;
        for (const auto& h : req.headers) names.insert(h.first);
        std::set<std::string> want{"Host", "User-Agent", "Accept", "Content-Type", "Content-Length"};
        if (!c.bearer.empty()) want.insert("Authorization");
        EXPECT_EQ(names, want);
    }
}

TEST_F(ClientTest, HandsBackEveryReplyWithItsStatus) {
    struct Case {
        const char* what;
        Reply reply;
        std::uint16_t status;
        Json body;
    } cases[] = {
        {"401 with an error object", Reply::json(401, Json{{"error", {{"code", "invalid_key"}}}}), 401,
         Json{{"error", {{"code", "invalid_key"}}}}},
        {"502 with an HTML page", Reply::raw(502, "<html><body>Bad gateway</body></html>"), 502, nullptr},
        {"200 with an empty body", Reply::raw(200, "", ""), 200, nullptr},
        {"200 with broken JSON", Reply::raw(200, "{\"text\":", "application/json"), 200, nullptr},
        {"500 with JSON", Reply::json(500, Json{{"error", "boom"}}), 500, Json{{"error", "boom"}}},
        {"200 with JSON", Reply::json(200, Json{{"text", "fixed"}}), 200, Json{{"text", "fixed"}}},
        {"301 without redirect target", Reply::raw(301, "", ""), 301, nullptr},
    };
    for (auto& c : cases) {
        server.script("POST", "/v1/text/proofread", c.reply);
        const ApiResponse r = post("/v1/text/proofread", Json{{"text", "x"}}, "dk");
        ASSERT_TRUE(r.is_reply()) << c.what << ": " << r.code();
        EXPECT_EQ(r.status(), c.status) << c.what;
        EXPECT_EQ(r.body(), c.body) << c.what;
    }
}

TEST_F(ClientTest, AReplyCutShortKeepsItsStatusWithANullBody) {
    Reply cut = Reply::json(200, Json{{"text", "a long enough answer"}});
    cut.fault = Reply::Fault::close_mid_body;
    server.script("POST", "/v1/text/proofread", cut);
    Reply stalled = Reply::json(429, Json{{"error", "slow down, please"}});
    stalled.fault = Reply::Fault::stall_mid_body;
    server.script("POST", "/v1/text/proofread", stalled);

    const ApiResponse closed = post("/v1/text/proofread");
    ASSERT_TRUE(closed.is_reply()) << closed.code();
    EXPECT_EQ(closed.status(), 200);
    EXPECT_TRUE(closed.body().is_null());
    const ApiResponse timed_out = post("/v1/text/proofread", Json::object(), "", short_limit);
    ASSERT_TRUE(timed_out.is_reply()) << timed_out.code();
    EXPECT_EQ(timed_out.status(), 429);
    EXPECT_TRUE(timed_out.body().is_null());
}

// A port nobody listens on.
std::uint16_t closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(ClientTest, FailuresWithoutReplyGetTheirCodes) {
    fake::FakeServer other;  // trusted by nobody here: its authority is not ours
    struct Case {
        const char* what;
        std::function<std::string()> target;  // arranges the failure, returns the address
        const char* code;
    } cases[] = {
        {"closed port", [] { return "https://127.0.0.1:" + std::to_string(closed_port()) + "/v1/account"; },
         "network"},
        {"unresolvable host", [] { return std::string("https://velmora-test.invalid/v1/account"); }, "network"},
        {"stall before the TLS handshake",
         [&] {
             server.stall_handshakes(true);
             return url("/v1/account");
         },
         "network"},
        {"certificate of an unknown authority", [&] { return other.base_url() + "/v1/account"; }, "network"},
        {"stall after the handshake",
         [&] {
             server.stall_handshakes(false);
             Reply r;
             r.fault = Reply::Fault::stall_before_headers;
             server.script("POST", "/v1/account", r);
             server.script("GET", "/v1/account", r);
             return url("/v1/account");
         },
         "network_timeout"},
        {"reply slower than the time-out",
         [&] {
             Reply r = Reply::json(200, Json::object());
             r.delay = 2 * short_limit;
             server.script("POST", "/v1/account", r);
             server.script("GET", "/v1/account", r);
             return url("/v1/account");
         },
         "network_timeout"},
        {"closed before the headers",
         [&] {
             Reply r;
             r.fault = Reply::Fault::close_before_headers;
             server.script("POST", "/v1/account", r);
             server.script("GET", "/v1/account", r);
             return url("/v1/account");
         },
         "network_timeout"},
    };
    for (auto& c : cases) {
        // A fresh client each time, so no pooled connection hides the arranged failure.
        ApiClient fresh(config);
        const std::string target = c.target();
        const auto started = std::chrono::steady_clock::now();
        const ApiResponse r = fresh.post_json(target, "dk", Json::object(), short_limit);
        EXPECT_EQ(r.code(), c.code) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, short_limit + 1500ms) << c.what;
        EXPECT_EQ(get_json(config, target, short_limit).code(), c.code) << c.what << " (get_json)";
    }
}

TEST_F(ClientTest, GetJsonCodes) {
    struct Case {
        const char* what;
        Reply reply;
        const char* code;  // empty: success
    } cases[] = {
        {"200 JSON", Reply::json(200, Json{{"version", "4.1.0"}}), ""},
        {"404", Reply::json(404, Json{{"error", "missing"}}), "http_404"},
        {"503 HTML", Reply::raw(503, "<html>down</html>"), "http_503"},
        {"200 not JSON", Reply::raw(200, "<html>portal</html>"), "bad_json"},
        {"200 empty", Reply::raw(200, "", ""), "bad_json"},
        {"200 cut short",
         [] {
             Reply r = Reply::json(200, Json{{"version", "4.1.0"}, {"notes", "long enough"}});
             r.fault = Reply::Fault::close_mid_body;
             return r;
         }(),
         "bad_json"},
    };
    for (auto& c : cases) {
        server.script("GET", "/version.json", c.reply);
        const auto r = get_json(config, url("/version.json?t=1"), quick);
        EXPECT_EQ(r.code(), c.code) << c.what;
        if (r) {
            EXPECT_EQ(r.value(), Json({{"version", "4.1.0"}})) << c.what;
        }
    }
}

TEST_F(ClientTest, GetJsonAlwaysTakesAFreshAgent) {
    ASSERT_EQ(post("/v1/text/correct", Json{{"text", "a"}}).status(), 401);
    ASSERT_EQ(post("/v1/text/correct", Json{{"text", "a"}}).status(), 401);
    EXPECT_EQ(server.tls_connections(), 1u);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(get_json(config, url("/v1/text/correct"), quick).code(), "");
    EXPECT_EQ(server.tls_connections(), 3u);
    ASSERT_EQ(post("/v1/text/correct").status(), 401);  // the shared agent is still the first one
    EXPECT_EQ(server.tls_connections(), 3u);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].connection, log[4].connection);
    EXPECT_EQ(connection_ids().size(), 3u);
}

TEST_F(ClientTest, SharedAgentKeepsItsConnectionUntilIdleTooLong) {
    struct Step {
        std::chrono::milliseconds after;
        std::size_t tls_connections;
    } steps[] = {{0ms, 1}, {44s, 1}, {45s, 1}, {46s, 2}, {1s, 2}, {45001ms, 3}};
    for (const auto& s : steps) {
        clock.advance(s.after);
        const ApiResponse r = post("/v1/account");
        ASSERT_TRUE(r.is_reply()) << r.code();
        EXPECT_EQ(server.tls_connections(), s.tls_connections) << "after " << s.after.count() << " ms";
    }
}

TEST_F(ClientTest, RequestsStillHoldingARenewedAgentFinish) {
    Reply slow = Reply::json(200, Json{{"text", "late"}});
    slow.delay = 300ms;
    server.script("POST", "/v1/text/proofread", slow);
    ApiResponse late = ApiResponse::failure("unset");
    std::thread t([&] { late = post("/v1/text/proofread"); });
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
    clock.advance(46s);
    EXPECT_EQ(post("/v1/account").status(), 401);  // on a new agent
    t.join();
    EXPECT_EQ(late.status(), 200);
    EXPECT_EQ(late.body(), Json({{"text", "late"}}));
    EXPECT_EQ(server.tls_connections(), 2u);
}

TEST_F(ClientTest, ManyThreadsShareOneAgent) {
    services.api().add_device_key("dk");
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; ++k) {
                const ApiResponse r = post("/v1/text/proofread", Json{{"text", "t" + std::to_string(i)}}, "dk");
                if (r.status() == 200 && r.body().value("text", "") == "T" + std::to_string(i)) ++good;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(good.load(), 40);
    EXPECT_LE(server.tls_connections(), 8u);
}

TEST_F(ClientTest, WarmUpRenewsAStaleAgentWithOneGet) {
    ASSERT_TRUE(post("/v1/account").is_reply());
    server.clear_requests();
    client.warm_up_get(url("/v1/text/correct"));
    EXPECT_TRUE(server.requests().empty());

    clock.advance(46s);
    client.warm_up_get(url("/v1/text/correct"));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/v1/text/correct");
    EXPECT_EQ(log[0].header_count("Authorization"), 0u);
    EXPECT_EQ(server.tls_connections(), 2u);
    // The request that follows finds the warmed connection.
    ASSERT_TRUE(post("/v1/account").is_reply());
    log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].connection, log[0].connection);
}

TEST_F(ClientTest, ABearerCallNeverFollowsARedirect) {
    Reply moved = Reply::json(307, Json{{"moved", true}});
    moved.headers = {{"Location", url("/elsewhere")}};
    server.route("POST", "/elsewhere", [](const fake::Request&) { return Reply::json(200, Json{{"at", "elsewhere"}}); });
    server.route("GET", "/elsewhere", [](const fake::Request&) { return Reply::json(200, Json{{"at", "elsewhere"}}); });

    server.script("POST", "/v1/account", moved);
    const ApiResponse with_key = post("/v1/account", Json::object(), "dk-secret");
    EXPECT_EQ(with_key.status(), 307);
    EXPECT_EQ(with_key.body(), Json({{"moved", true}}));
    ASSERT_EQ(server.requests().size(), 1u);
    server.clear_requests();

    // Calls without a key follow it, over https only.
    server.script("POST", "/v1/auth/start", moved);
    const ApiResponse without_key = post("/v1/auth/start", Json{{"door", "email"}});
    EXPECT_EQ(without_key.status(), 200);
    EXPECT_EQ(without_key.body(), Json({{"at", "elsewhere"}}));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].target, "/elsewhere");

    server.script("GET", "/version.json", moved);
    EXPECT_EQ(get_json(config, url("/version.json"), quick).value(), Json({{"at", "elsewhere"}}));
    Reply to_plain = moved;
    to_plain.headers = {{"Location", "http://" + server.host() + "/elsewhere"}};
    server.script("GET", "/version.json", to_plain);
    EXPECT_EQ(get_json(config, url("/version.json"), quick).code(), "network_error");
}

TEST_F(ClientTest, TlsUnavailableWithoutItsTrustRoots) {
    NetConfig broken = config;
    broken.trust.ca_file = (server.ca_file().parent_path() / "missing.pem").string();
    ApiClient c(broken);
    EXPECT_EQ(c.post_json(url("/v1/account"), "", Json::object(), quick).code(), "tls_unavailable");
    EXPECT_EQ(get_json(broken, url("/version.json"), quick).code(), "tls_unavailable");
    EXPECT_EQ(server.connections(), 0u);
}

// The HTTP library must never print anything: its verbose output would show the
// Authorization header.
TEST_F(ClientTest, PrintsNothingEvenOnFailures) {
    std::fflush(stderr);
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    const int saved_err = ::dup(2), saved_out = ::dup(1);
    ::dup2(::fileno(sink), 2);
    ::dup2(::fileno(sink), 1);
    post("/v1/account", Json::object(), "dk-secret-key");
    server.script("POST", "/v1/account", [] {
        Reply r;
        r.fault = Reply::Fault::close_before_headers;
        return r;
    }());
    post("/v1/account", Json::object(), "dk-secret-key", short_limit);
    client.post_json("https://velmora-test.invalid/", "dk-secret-key", Json::object(), short_limit);
    std::fflush(stderr);
    std::fflush(stdout);
    ::dup2(saved_err, 2);
    ::dup2(saved_out, 1);
    ::close(saved_err);
    ::close(saved_out);
    std::fseek(sink, 0, SEEK_END);
    EXPECT_EQ(std::ftell(sink), 0L);
    std::fclose(sink);
}

}  // namespace
}  // namespace vl
