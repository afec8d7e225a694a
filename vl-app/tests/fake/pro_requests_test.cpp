// Pro mode's requests against the stand-in: the exact bodies, every kind of outcome in
// the reply, the model label, the time-out, and the warm-up's GETs on a moved clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "vl-app/src/pro/pro_requests.h"
#include "vl-net/fake/fake_services.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using fake::Reply;

constexpr const char* kKey = "dk-pro-5c2e";

const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

class ProRequests : public ::testing::Test {
protected:
    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    std::shared_ptr<std::atomic<long long>> clock_ms = std::make_shared<std::atomic<long long>>(0);
    std::shared_ptr<ApiClient> client = make_client(12s);

    void SetUp() override { services.api().add_device_key(kKey); }

    std::shared_ptr<ApiClient> make_client(std::chrono::milliseconds proofread) {
        NetConfig c = services.net_config();
        c.limits.proofread = proofread;
        const auto base = std::chrono::steady_clock::now();
        c.clock = [base, t = clock_ms] { return base + std::chrono::milliseconds(t->load()); };
        return std::make_shared<ApiClient>(c);
    }

    // One request on its own thread, as the callback starts it; its reply.
    ProofreadReply ask(ProofreadRequest request, const std::shared_ptr<ApiClient>& via = nullptr) {
        std::promise<ProofreadReply> got;
        auto future = got.get_future();
        start_proofread(via ? via : client, std::move(request), kKey,
                        [&got](ProofreadReply r) { got.set_value(std::move(r)); });
        EXPECT_EQ(future.wait_for(20s), std::future_status::ready);
        return future.get();
    }
    static ProofreadRequest request(std::string text, std::string context = "",
                                    std::vector<std::pair<std::string, std::string>> fixes = {},
                                    std::uint64_t id = 7) {
        return ProofreadRequest{std::move(text), std::move(context), std::move(fixes), id};
    }
    std::size_t requests_to(std::string_view method) const {
        std::size_t n = 0;
        for (const auto& r : server.requests())
            if (r.method == method && r.path == "/v1/text/correct") ++n;
        return n;
    }
};

TEST_F(ProRequests, SendsExactlyTheMembersThatHoldSomething) {
    struct Case {
        const char* name;
        ProofreadRequest request;
        const char* body;
    };
    const Case cases[] = {
        {"text only", request("helo world"), R"({"text":"helo world"})"},
        {"context and two fixes in order",
         request("teh cat adn dog", "Before it.", {{"teh", "the"}, {"adn", "and"}}),
         R"({"context":"Before it.","fixes":[["teh","the"],["adn","and"]],"text":"teh cat adn dog"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.clear_requests();
        const ProofreadReply reply = ask(c.request);
        const auto all = server.requests();
        ASSERT_EQ(all.size(), 1u);
        const auto& sent = all[0];
        EXPECT_EQ(sent.method, "POST");
        EXPECT_EQ(sent.path, "/v1/text/correct");
        EXPECT_EQ(sent.body, c.body);
        EXPECT_EQ(sent.bearer(), kKey);
        EXPECT_EQ(reply.id, 7u);
        ASSERT_NE(reply.answer(), nullptr);
        EXPECT_EQ(reply.answer()->label, "stand-in");
    }
}

TEST_F(ProRequests, TurnsEveryReplyIntoAnAnswerOrACode) {
    struct Case {
        const char* name;
        Reply reply;
        const char* answer;  // nullptr: an error
        const char* code;
    };
    const Case cases[] = {
        {"200 with blanks", Reply::json(200, Json{{"text", "  \n\t"}}), nullptr, "empty_answer"},
        {"200 without text", Reply::json(200, Json{{"model", "m"}}), nullptr, "empty_answer"},
        {"leading blanks kept", Reply::json(200, Json{{"text", "  Fixed it. "}}), "  Fixed it. ", ""},
        {"400 with a code", Reply::json(400, Json{{"error", {{"code", "sentence_too_long"}}}}), nullptr,
         "sentence_too_long"},
        {"500 HTML", Reply::raw(500, "<html><body>oops</body></html>"), nullptr, "http_500"},
        {"403 with a numeric code", Reply::json(403, Json{{"error", {{"code", 12}}}}), nullptr, "http_403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply r = c.reply;
        r.delay = 30ms;
        server.script("POST", "/v1/text/correct", r);
        const ProofreadReply reply = ask(request("fixed it", "", {}, 42));
        EXPECT_EQ(reply.id, 42u);
        if (c.answer) {
            ASSERT_NE(reply.answer(), nullptr);
            EXPECT_EQ(reply.answer()->answer, c.answer);
            EXPECT_GE(reply.elapsed, 30u);  // measured around the request
        } else {
            ASSERT_NE(reply.error(), nullptr);
            EXPECT_EQ(reply.error()->error, c.code);
            EXPECT_EQ(reply.elapsed, 0u);
        }
    }
}

TEST_F(ProRequests, ModelLabelJoinsTheFallback) {
    struct Case {
        Json body;
        const char* label;
    };
    const Case cases[] = {
        {Json{{"text", "x"}, {"model", "m-large"}}, "m-large"},
        {Json{{"text", "x"}, {"model", "m-large"}, {"fallback", "m-small"}}, "m-large via m-small"},
        {Json{{"text", "x"}, {"fallback", "m-small"}}, " via m-small"},
        {Json{{"text", "x"}, {"model", 3}, {"fallback", "m-small"}}, " via m-small"},
        {Json{{"text", "x"}, {"model", 3}}, ""},
        {Json{{"text", "x"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.dump());
        EXPECT_EQ(model_label(c.body), c.label);
        server.script("POST", "/v1/text/correct", Reply::json(200, c.body));
        const ProofreadReply reply = ask(request("x"));
        ASSERT_NE(reply.answer(), nullptr);
        EXPECT_EQ(reply.answer()->label, c.label);
    }
}

TEST_F(ProRequests, ATimeOutGivesATransportCode) {
    Reply slow = Reply::json(200, Json{{"text", "late"}});
    slow.delay = 2s;
    server.script("POST", "/v1/text/correct", slow);
    const ProofreadReply reply = ask(request("late"), make_client(200ms));
    ASSERT_NE(reply.error(), nullptr);
    EXPECT_TRUE(reply.error()->error == "network_timeout" || reply.error()->error == "network") << reply.error()->error;
    EXPECT_EQ(reply.elapsed, 0u);
}

TEST_F(ProRequests, WithoutAKeyNothingIsSent) {
    std::vector<ProofreadReply> got;
    const auto caller = std::this_thread::get_id();
    std::thread::id answered_on;
    start_proofread(client, request("hello", "", {}, 9), "", [&](ProofreadReply r) {
        answered_on = std::this_thread::get_id();
        got.push_back(std::move(r));
    });
    start_warm_up(client, "");
    ASSERT_EQ(got.size(), 1u);  // at once, on the calling thread
    EXPECT_TRUE(answered_on == caller);
    EXPECT_EQ(got[0].id, 9u);
    ASSERT_NE(got[0].error(), nullptr);
    EXPECT_EQ(got[0].error()->error, "no_account");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.requests().size(), 0u);
}

// The callback's branches: only the two Pro-mode events read the key; without one the
// sentence is answered at once and nothing is sent.
TEST_F(ProRequests, CallbackBranchesReadTheKeyOnlyForTheirEvents) {
    int key_reads = 0;
    std::vector<ProofreadReply> got;
    auto no_key = [&] {
        ++key_reads;
        return std::string();
    };
    auto sink = [&](ProofreadReply r) { got.push_back(std::move(r)); };
    EXPECT_FALSE(handle_pro_event(AppEvent{AppEvent::Learned{"word"}}, client, no_key, sink));
    EXPECT_FALSE(handle_pro_event(AppEvent{AppEvent::SelectionKey{true}}, client, no_key, sink));
    EXPECT_EQ(key_reads, 0);
    EXPECT_TRUE(handle_pro_event(AppEvent{AppEvent::SentenceStarted{}}, client, no_key, sink));
    EXPECT_TRUE(handle_pro_event(AppEvent{AppEvent::Proofread{request("hi", "", {}, 3)}}, client, no_key, sink));
    EXPECT_EQ(key_reads, 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 3u);
    EXPECT_EQ(got[0].error()->error, "no_account");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(server.requests().size(), 0u);
}

TEST_F(ProRequests, WarmUpGetsOnlyAfterTheAgentWentStale) {
    (void)ask(request("first"));  // hands the agent out at 0 s
    struct Step {
        long long at_ms;
        std::size_t gets;  // GETs so far
    };
    for (const Step s : {Step{44000, 0}, Step{46000, 1}, Step{46500, 1}}) {
        SCOPED_TRACE(s.at_ms);
        clock_ms->store(s.at_ms);
        run_warm_up(client, correct_url(*client));
        EXPECT_EQ(requests_to("GET"), s.gets);
    }
    EXPECT_EQ(requests_to("POST"), 1u);
}

}  // namespace
}  // namespace vl
