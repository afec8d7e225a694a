// The client's policy on a scripted transport: addresses, codes, JSON, and when the
// shared agent is reused or renewed. Runs on every platform.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "vl-net/src/api.h"
#include "vl-net/src/fetch.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

struct StubAgent : HttpAgent {
    std::vector<HttpRequest> sent;
    HttpOutcome next{HttpFailure::none, 200, "{}", true};
    HttpOutcome send(const HttpRequest& r) override {
        sent.push_back(r);
        return next;
    }
};

// A clock the test moves by hand, and a factory counting the agents it builds.
struct Harness {
    std::shared_ptr<std::atomic<long long>> now_ms = std::make_shared<std::atomic<long long>>(0);
    std::shared_ptr<std::vector<std::shared_ptr<StubAgent>>> built =
        std::make_shared<std::vector<std::shared_ptr<StubAgent>>>();
    std::shared_ptr<std::atomic<bool>> tls_broken = std::make_shared<std::atomic<bool>>(false);

    NetConfig config() const {
        NetConfig c;
        const auto base = std::chrono::steady_clock::time_point{} + 1000h;
        c.clock = [base, t = now_ms] { return base + std::chrono::milliseconds(t->load()); };
        c.make_agent = [b = built, broken = tls_broken]() -> std::shared_ptr<HttpAgent> {
            if (broken->load()) return nullptr;
            b->push_back(std::make_shared<StubAgent>());
            return b->back();
        };
        return c;
    }
    void advance(std::chrono::milliseconds d) { *now_ms += d.count(); }
};

TEST(TextApiUrl, DerivesTextServiceAddresses) {
    struct Case {
        const char* speech;
        const char* name;
        const char* want;
    } cases[] = {
        {" \t https://api.example.com/v1/audio/transcriptions/ \n", "correct", "https://api.example.com/v1/text/correct"},
        {"https://api.example.com/v1/audio/transcriptions", "translations",
         "https://api.example.com/v1/text/translations"},
        {"https://api.example.com/base///", "proofread", "https://api.example.com/base/v1/text/proofread"},
        {"https://h/p/v1/audio/transcriptions/extra/v1/audio/transcriptions", "x", "https://h/p/v1/text/x"},
        // Unicode blanks (no-break space, ideographic space) are trimmed too.
        {"\xC2\xA0https://h/v1/audio/transcriptions\xE3\x80\x80", "correct", "https://h/v1/text/correct"},
        {"", "correct", "/v1/text/correct"},
        {"https://h", "a b/c", "https://h/v1/text/a b/c"},  // the name is not escaped
    };
    for (const auto& c : cases) EXPECT_EQ(text_api_url(c.speech, c.name), c.want) << "speech url: " << c.speech;
}

TEST(ErrorCodeOf, ReadsOnlyAStringCodeInsideAnErrorObject) {
    struct Case {
        Json value;
        std::string want;
    } cases[] = {
        {Json::parse(R"({"error":{"code":"already_live"}})"), "already_live"},
        {Json::parse(R"({"error":"already_live"})"), ""},
        {Json::parse(R"({"error":{"code":409}})"), ""},
        {Json::parse(R"({"error":{}})"), ""},
        {Json::parse(R"({"code":"x"})"), ""},
        {Json::parse(R"([{"error":{"code":"x"}}])"), ""},
        {nullptr, ""},
        // A server's code reaches the logs only as [A-Za-z0-9_:.-], at most 60 characters.
        {Json::parse(R"({"error":{"code":"bad\r\n2024-01-01 00:00:00 login_done_email"}})"),
         "bad2024-01-0100:00:00login_done_email"},
        {Json{{"error", {{"code", std::string(100, 'a')}}}}, std::string(60, 'a')},
        {Json{{"error", {{"code", "gw:rate.limit-1_x \xD0\xAF"}}}}, "gw:rate.limit-1_x"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_code_of(c.value), c.want) << c.value.dump();
}

TEST(CompactJson, SortsKeysByByteAndReplacesInvalidUtf8) {
    const Json body = {{"z", 1}, {"a", {{"y", {1, "\xC3\xA9"}}, {"b", nullptr}}}, {"B", true}, {"\xC3\xA9", 0}};
    EXPECT_EQ(compact_json(body), "{\"B\":true,\"a\":{\"b\":null,\"y\":[1,\"\xC3\xA9\"]},\"z\":1,\"\xC3\xA9\":0}");
    // Clipboard text cut in the middle of a character, and a stray continuation byte.
    EXPECT_EQ(compact_json(Json{{"text", "ab\xD0"}}), "{\"text\":\"ab\xEF\xBF\xBD\"}");
    EXPECT_EQ(compact_json(Json{{"text", "\x80x"}}), "{\"text\":\"\xEF\xBF\xBDx\"}");
}

TEST(ParseJsonOrNull, GivesNullForEverythingButJson) {
    EXPECT_TRUE(parse_json_or_null("").is_null());
    EXPECT_TRUE(parse_json_or_null("<html>502</html>").is_null());
    EXPECT_TRUE(parse_json_or_null("{\"a\":").is_null());
    EXPECT_TRUE(parse_json_or_null("{\"a\":\"\xFF\"}").is_null());
    EXPECT_EQ(parse_json_or_null(" {\"a\":[1]} "), Json::parse("{\"a\":[1]}"));
}

TEST(ParseOutsideJson, RefusesDocumentsNestedTooDeep) {
    const auto nest = [](std::size_t depth, char open, char close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open == '{' ? "{\"k\":" : std::string(1, open);
        text += "1";
        text += std::string(depth, close);
        return text;
    };
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {nest(max_json_depth, '[', ']'), true},
        {nest(max_json_depth + 1, '[', ']'), false},
        {nest(max_json_depth, '{', '}'), true},
        {nest(max_json_depth + 1, '{', '}'), false},
        {nest(1000000, '[', ']'), false},
        // Brackets inside strings, escaped quotes included, are text, not nesting.
        {"[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]", true},
        // Siblings do not add up: depth is what is open at once.
        {[] {
             std::string s = "[";
             for (int i = 0; i < 1000; ++i) s += "[[],[{}]],";
             return s + "1]";
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const Json value = parse_outside_json(c.text);
        EXPECT_EQ(!value.is_discarded(), c.valid);
        EXPECT_EQ(parse_json_or_null(c.text).is_null(), !c.valid);
        const Json copy = parse_json_or_null(c.text);  // copying what came back is safe
        EXPECT_EQ(copy.is_null(), !c.valid);
    }
}

TEST(PostJson, RefusesAddressesWithoutHttpsBeforeAnyTraffic) {
    Harness h;
    ApiClient client(h.config());
    for (const char* url : {"http://api.example.com/v1/account", "https:/", "", "HTTPS://api.example.com/",
                            "Https://api.example.com/", " https://api.example.com/"}) {
        const ApiResponse r = client.post_json(url, "key", Json::object(), 1s);
        EXPECT_EQ(r.code(), "https_required") << url;
        EXPECT_EQ(r.status(), 0);
        EXPECT_EQ(get_json(h.config(), url, 1s).code(), "https_required") << url;
    }
    EXPECT_TRUE(h.built->empty());
}

TEST(PostJson, RefusesABearerThatWouldAddHeaders) {
    Harness h;
    ApiClient client(h.config());
    EXPECT_EQ(client.post_json("https://h/v1/account", "key\r\nX-Evil: 1", Json::object(), 1s).code(),
              "network_error");
    EXPECT_EQ(client.post_json("https://h/v1/account", "key\n", Json::object(), 1s).code(), "network_error");
    for (const auto& agent : *h.built) EXPECT_TRUE(agent->sent.empty());
}

TEST(PostJson, MapsTransportFailuresToCodes) {
    Harness h;
    ApiClient client(h.config());
    ASSERT_TRUE(client.shared_agent());
    auto& agent = *h.built->back();
    const std::pair<HttpFailure, const char*> cases[] = {
        {HttpFailure::connect, "network"}, {HttpFailure::io, "network_timeout"}, {HttpFailure::other, "network_error"}};
    for (const auto& [failure, code] : cases) {
        agent.next = HttpOutcome{failure, 0, "", false};
        EXPECT_EQ(client.post_json("https://h/x", "", Json::object(), 1s).code(), code);
        EXPECT_EQ(transport_error_code(agent.next), code);
    }
    agent.next = HttpOutcome{HttpFailure::none, 200, "{\"text\":\"a", false};  // cut short
    const ApiResponse cut = client.post_json("https://h/x", "", Json::object(), 1s);
    ASSERT_TRUE(cut.is_reply());
    EXPECT_EQ(cut.status(), 200);
    EXPECT_TRUE(cut.body().is_null());
    EXPECT_EQ(transport_error_code(HttpOutcome{HttpFailure::none, 503, "", true}), "http_503");
    EXPECT_EQ(transport_error_code(HttpOutcome{HttpFailure::none, 399, "", true}), "");
}

TEST(SharedAgent, IsReusedUpToTheIdleLimitAndRenewedAfter) {
    Harness h;
    ApiClient client(h.config());
    struct Step {
        std::chrono::milliseconds after;  // since the previous hand-out
        size_t agents;                    // agents built so far
    } steps[] = {
        {0ms, 1}, {44s, 1}, {45s, 1}, {45001ms, 2}, {46s, 3},
        {-10s, 3},  // a clock reading earlier than the last hand-out counts as no time
        {1s, 3},
    };
    for (const auto& s : steps) {
        h.advance(s.after);
        const auto agent = client.shared_agent();
        ASSERT_TRUE(agent);
        EXPECT_EQ(h.built->size(), s.agents) << "after " << s.after.count() << " ms";
        EXPECT_EQ(agent.value(), h.built->back());
    }
}

TEST(SharedAgent, ReportsTlsUnavailableAndKeepsTrying) {
    Harness h;
    ApiClient client(h.config());
    *h.tls_broken = true;
    EXPECT_EQ(client.shared_agent().code(), "tls_unavailable");
    EXPECT_EQ(client.post_json("https://h/x", "", Json::object(), 1s).code(), "tls_unavailable");
    EXPECT_EQ(fetch_agent(h.config()).code(), "tls_unavailable");
    EXPECT_EQ(get_json(h.config(), "https://h/x", 1s).code(), "tls_unavailable");
    *h.tls_broken = false;
    ASSERT_TRUE(client.shared_agent());
    // A stale agent is not handed out while no new one can be built.
    h.advance(46s);
    *h.tls_broken = true;
    EXPECT_EQ(client.shared_agent().code(), "tls_unavailable");
    *h.tls_broken = false;
    ASSERT_TRUE(client.shared_agent());
    EXPECT_EQ(h.built->size(), 2u);
}

TEST(WarmUpGet, SendsOneGetOnlyWhenTheAgentIsStale) {
    Harness h;
    ApiClient client(h.config());
    client.warm_up_get("https://h/v1/text/correct");  // no agent yet: stale
    ASSERT_EQ(h.built->size(), 1u);
    ASSERT_EQ(h.built->back()->sent.size(), 1u);
    EXPECT_EQ(h.built->back()->sent[0].method, "GET");
    EXPECT_EQ(h.built->back()->sent[0].timeout, client.config().limits.warm_up);
    EXPECT_TRUE(h.built->back()->sent[0].body.empty());

    h.advance(30s);
    client.warm_up_get("https://h/v1/text/correct");  // fresh: nothing
    EXPECT_EQ(h.built->size(), 1u);
    EXPECT_EQ(h.built->back()->sent.size(), 1u);

    h.advance(46s);
    client.warm_up_get("http://h/v1/text/correct");  // stale but not https: nothing
    client.warm_up_get("https:/");
    EXPECT_EQ(h.built->size(), 1u);
    h.built->back()->next = HttpOutcome{HttpFailure::io, 0, "", false};  // ignored either way
    h.advance(1s);
    client.warm_up_get("https://h/v1/text/correct");
    ASSERT_EQ(h.built->size(), 2u);
    EXPECT_EQ(h.built->back()->sent.size(), 1u);
}

TEST(GetJson, NeverUsesTheSharedAgent) {
    Harness h;
    ApiClient client(h.config());
    ASSERT_TRUE(client.shared_agent());
    const auto shared = client.shared_agent().value();
    h.built->clear();
    // get_json takes the factory of the same configuration, building an agent per call.
    for (int i = 0; i < 2; ++i) {
        const auto r = get_json(client.config(), "https://h/version.json", 1s);
        ASSERT_TRUE(r);
        EXPECT_EQ(h.built->size(), static_cast<size_t>(i + 1));
        EXPECT_NE(std::static_pointer_cast<HttpAgent>(h.built->back()), shared);
    }
    EXPECT_EQ(client.shared_agent().value(), shared);
}

}  // namespace
}  // namespace vl
