// The stand-in answers every call of the maker's API the way the program relies on.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/api.h"
#include "vl-net/src/fetch.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

class FakeServicesTest : public ::testing::Test {
protected:
    fake::FakeServices services;
    NetConfig config = services.net_config();
    ApiClient client{config};
    const std::string speech = config.endpoints.speech_url();

    ApiResponse call(std::string_view path, const Json& body, std::string_view key = "") {
        return client.post_json(config.endpoints.api_url(path), key, body, 2s);
    }
    static bool accepted(const ApiResponse& r) {
        return r.status() == 200 && r.body().is_object() && r.body().value("ok", false);
    }
};

TEST_F(FakeServicesTest, EmailSignInThenEveryKeyedCall) {
    const Json start_body = {{"client_id", "c1"}, {"device_name", "PC"}, {"door", "email"}, {"lang", "en"},
                             {"email", "user@example.com"}};
    const ApiResponse start = call("/v1/auth/start", start_body);
    ASSERT_TRUE(accepted(start)) << start.body();
    EXPECT_EQ(start.body()["email"], "user@example.com");
    EXPECT_EQ(start.body()["resend_in"], 60);
    const Json session = start.body()["session"];

    EXPECT_TRUE(accepted(call("/v1/auth/resend", {{"session", session}})));
    const ApiResponse wrong = call("/v1/auth/verify", {{"code", "000000"}, {"session", session}});
    EXPECT_EQ(wrong.body()["error"], "wrong_code");
    EXPECT_EQ(wrong.body()["attempts_left"], 2);
    const ApiResponse verify = call("/v1/auth/verify", {{"code", "123456"}, {"session", session}});
    ASSERT_EQ(verify.body().value("status", ""), "done") << verify.body();
    EXPECT_EQ(verify.body()["account"]["door"], "email");
    const std::string key = verify.body().value("device_key", "");
    ASSERT_FALSE(key.empty());

    const ApiResponse account = call("/v1/account", Json::object(), key);
    ASSERT_TRUE(accepted(account));
    EXPECT_EQ(account.body()["account"], Json({{"door", "email"}, {"masked", "u***@example.com"}}));

    const ApiResponse tr = client.post_json(text_api_url(speech, "translations"), key,
                                            {{"target", "de"}, {"text", "\xD0\x9F\xD1\x80\xD0\xB8"}}, 2s);
    EXPECT_EQ(tr.status(), 200);
    EXPECT_EQ(tr.body()["source_language"], "ru");
    EXPECT_TRUE(tr.body()["text"].is_string());
    const ApiResponse fix = client.post_json(text_api_url(speech, "proofread"), key, {{"text", "hello  world"}}, 2s);
    EXPECT_EQ(fix.body()["text"], "Hello world");
    const ApiResponse pro = client.post_json(text_api_url(speech, "correct"), key,
                                             {{"context", "x"}, {"fixes", Json::array()}, {"text", "a b"}}, 2s);
    EXPECT_EQ(pro.body()["text"], "A b");
    EXPECT_TRUE(pro.body()["model"].is_string());
    EXPECT_TRUE(get_json(config, text_api_url(speech, "correct"), 2s));  // the warm-up GET
    const ApiResponse grant = client.post_json(speech + "/session", key, {{"language", "auto"}}, 2s);
    ASSERT_EQ(grant.status(), 200);
    EXPECT_FALSE(grant.body().value("value", "").empty());
    EXPECT_EQ(grant.body()["relay"], "wss://" + config.endpoints.api_host + "/v1/realtime");
    EXPECT_TRUE(grant.body()["model"].is_string());

    EXPECT_EQ(call("/v1/account/logout", Json::object(), key).status(), 200);
    EXPECT_EQ(call("/v1/account", Json::object(), key).status(), 401);
}

TEST_F(FakeServicesTest, KeyedCallsRefuseUnknownKeys) {
    const std::string paths[] = {"/v1/account", "/v1/account/logout", "/v1/text/translations", "/v1/text/proofread",
                                 "/v1/text/correct", "/v1/audio/transcriptions/session"};
    for (const auto& p : paths) {
        EXPECT_EQ(call(p, {{"text", "a"}, {"target", "en"}}, "").status(), 401) << p;
        EXPECT_EQ(call(p, {{"text", "a"}, {"target", "en"}}, "dk-unknown").status(), 401) << p;
    }
    const ApiResponse r = call("/v1/text/correct", {{"text", "a"}}, "dk-unknown");
    EXPECT_EQ(error_code_of(r.body()), "invalid_key");
}

TEST_F(FakeServicesTest, MessengerSignInIsReceivedAfterSomePolls) {
    const ApiResponse start = call("/v1/auth/start", {{"door", "whatsapp"}, {"lang", "ru"}});
    ASSERT_TRUE(accepted(start));
    for (const char* member : {"session", "code", "text", "number", "link"})
        EXPECT_TRUE(start.body()[member].is_string()) << member;
    EXPECT_EQ(start.body()["expires_in"], 600);
    const Json session = start.body()["session"];
    EXPECT_EQ(call("/v1/auth/poll", {{"session", session}}).body()["status"], "waiting");
    EXPECT_EQ(call("/v1/auth/poll", {{"session", session}}).body()["status"], "waiting");
    const ApiResponse done = call("/v1/auth/poll", {{"session", session}});
    ASSERT_TRUE(accepted(done));
    EXPECT_EQ(done.body()["status"], "done");
    EXPECT_EQ(done.body()["account"]["door"], "whatsapp");
    EXPECT_TRUE(services.api().knows_device_key(done.body().value("device_key", "")));
    EXPECT_EQ(call("/v1/auth/poll", {{"session", session}}).body()["status"], "expired");
}

TEST_F(FakeServicesTest, TooManyWrongCodesEndTheAttempt) {
    const Json session = call("/v1/auth/start", {{"door", "email"}, {"email", "a@b.c"}}).body()["session"];
    for (int i = 0; i < 2; ++i) call("/v1/auth/verify", {{"code", "1"}, {"session", session}});
    EXPECT_EQ(call("/v1/auth/verify", {{"code", "1"}, {"session", session}}).body()["error"], "too_many_attempts");
    EXPECT_EQ(call("/v1/auth/verify", {{"code", "123456"}, {"session", session}}).body()["error"], "session_expired");
    EXPECT_EQ(call("/v1/auth/start", {{"door", "email"}, {"email", "nobody"}}).body()["error"], "bad_email");
}

TEST_F(FakeServicesTest, ScriptedRepliesComeFirstThenTheDefaultsAgain) {
    fake::FakeServer& server = services.server();
    server.script("POST", "/v1/account", fake::Reply::raw(503, "<html>maintenance</html>"));
    services.api().add_device_key("dk");
    const ApiResponse first = call("/v1/account", Json::object(), "dk");
    EXPECT_EQ(first.status(), 503);
    EXPECT_TRUE(first.body().is_null());
    EXPECT_TRUE(accepted(call("/v1/account", Json::object(), "dk")));
    EXPECT_EQ(call("/v1/nowhere", Json::object()).status(), 404);
}

// Clients still calling while the stand-in goes away: its routes must not run on an API
// object already gone (the sanitizer sees that as a use after free).
TEST(FakeServicesLifetime, EndsWhileClientsAreStillCalling) {
    for (int round = 0; round < 4; ++round) {
        auto services = std::make_unique<fake::FakeServices>();
        services->api().add_device_key("dk");
        const NetConfig config = services->net_config();
        const std::string url = config.endpoints.api_url("/v1/account");
        std::atomic<bool> calling{true};
        std::atomic<int> answered{0};
        std::vector<std::thread> clients;
        for (int k = 0; k < 4; ++k)
            clients.emplace_back([&] {
                ApiClient client(config);
                while (calling) {
                    if (client.post_json(url, "dk", Json::object(), 500ms).status() == 200) ++answered;
                }
            });
        while (answered.load() < 8) std::this_thread::sleep_for(1ms);
        services.reset();
        calling = false;
        for (auto& t : clients) t.join();
    }
}

}  // namespace
}  // namespace vl

namespace vl {
namespace {

// A raw TCP connection to the stand-in that says nothing; reads wait at most `wait`.
class SilentClient {
public:
    SilentClient(std::uint16_t port, std::chrono::milliseconds wait) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~SilentClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // True when the server ended the connection within the wait.
    bool closed_by_server() const {
        char c;
        const ssize_t n = ::recv(fd_, &c, 1, 0);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

TEST(FakeServerLimits, IdleConnectionsAreClosedAndTheirNumberIsCapped) {
    fake::FakeServer::Options options;
    options.idle_timeout = 200ms;
    options.max_connections = 2;
    fake::FakeServer server(options);
    {
        SilentClient idle(server.port(), 3000ms);
        ASSERT_TRUE(idle.connected());
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(idle.closed_by_server());  // no TLS handshake ever came
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 2500ms);
    }

    fake::FakeServer::Options patient;
    patient.max_connections = 2;
    fake::FakeServer capped(patient);
    SilentClient a(capped.port(), 300ms), b(capped.port(), 300ms);
    for (int i = 0; i < 100 && capped.connections() < 2; ++i) std::this_thread::sleep_for(10ms);
    SilentClient c(capped.port(), 2000ms);
    EXPECT_TRUE(c.closed_by_server());  // one too many
    EXPECT_FALSE(a.closed_by_server());  // still served
    EXPECT_FALSE(b.closed_by_server());
}

}  // namespace
}  // namespace vl
