// A streamed reply body: the head (status, Content-Length) comes before the first bytes,
// and either callback can stop the transfer.
#include <gtest/gtest.h>

#include <cstdlib>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/fetch.h"

namespace vl {
namespace {

const bool no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

struct Sink {
    std::vector<std::string> events;
    std::string body;
    std::size_t largest = 0;
    bool stop_at_head = false;

    void attach(HttpRequest& r) {
        r.on_head = [this](std::uint16_t status, std::optional<std::uint64_t> length) {
            events.push_back("head " + std::to_string(status) + " " + (length ? std::to_string(*length) : "-"));
            return !stop_at_head;
        };
        r.on_body = [this](std::string_view piece) {
            if (body.empty()) events.push_back("body");
            body.append(piece);
            largest = std::max(largest, piece.size());
            return true;
        };
    }
};

TEST(BodySink, HeadFirstThenPiecesOfAtMost64KiB) {
    fake::FakeServices services;
    const std::string payload(1000000, 'z');
    services.server().route("GET", "/big", [&](const fake::Request&) {
        return fake::Reply::raw(200, payload, "application/octet-stream");
    });
    auto agent = fetch_agent(services.net_config());
    ASSERT_TRUE(agent);
    HttpRequest request;
    request.url = services.server().base_url() + "/big";
    Sink sink;
    sink.attach(request);
    const HttpOutcome out = agent.value()->send(request);
    EXPECT_EQ(out.status, 200);
    EXPECT_TRUE(out.body_complete);
    EXPECT_TRUE(out.body.empty());
    EXPECT_EQ(sink.events, (std::vector<std::string>{"head 200 1000000", "body"}));
    EXPECT_EQ(sink.body, payload);
    EXPECT_LE(sink.largest, 65536u);
}

TEST(BodySink, RefusedAtTheHeadNothingArrives) {
    fake::FakeServices services;
    services.server().route("GET", "/missing", [](const fake::Request&) { return fake::Reply::raw(404, "no such file"); });
    auto agent = fetch_agent(services.net_config());
    ASSERT_TRUE(agent);
    HttpRequest request;
    request.url = services.server().base_url() + "/missing";
    Sink sink;
    sink.stop_at_head = true;
    sink.attach(request);
    const HttpOutcome out = agent.value()->send(request);
    EXPECT_EQ(transport_error_code(out), "http_404");
    EXPECT_FALSE(out.body_complete);
    EXPECT_TRUE(sink.body.empty());
    EXPECT_EQ(sink.events, std::vector<std::string>{"head 404 12"});
}

}  // namespace
}  // namespace vl
