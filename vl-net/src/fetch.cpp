#include "vl-net/src/fetch.h"

namespace vl {

Outcome<std::shared_ptr<HttpAgent>> fetch_agent(const NetConfig& config) {
    std::shared_ptr<HttpAgent> agent = config.make_agent ? config.make_agent() : make_http_agent(config.trust);
    if (!agent) return ApiFailure{"tls_unavailable"};
    return agent;
}

Outcome<Json> get_json(const NetConfig& config, std::string_view url, std::chrono::milliseconds timeout) {
    if (!has_https_scheme(url)) return ApiFailure{"https_required"};
    auto agent = fetch_agent(config);
    if (!agent) return ApiFailure{agent.code()};
    HttpRequest request;
    request.method = "GET";
    request.url = std::string(url);
    request.timeout = timeout;
    const HttpOutcome reply = agent.value()->send(request);
    if (reply.failure != HttpFailure::none || reply.status >= 400) return ApiFailure{transport_error_code(reply)};
    if (!reply.body_complete) return ApiFailure{"bad_json"};
    Json value = parse_outside_json(reply.body);
    if (value.is_discarded()) return ApiFailure{"bad_json"};
    return value;
}

std::string failure_code(HttpFailure failure) {
    switch (failure) {
        case HttpFailure::none: return {};
        case HttpFailure::connect: return "network";
        case HttpFailure::io: return "network_timeout";
        case HttpFailure::other: return "network_error";
    }
    return "network_error";
}

std::string transport_error_code(const HttpOutcome& outcome) {
    if (outcome.failure != HttpFailure::none) return failure_code(outcome.failure);
    if (outcome.status >= 400) return "http_" + std::to_string(outcome.status);
    return {};
}

}  // namespace vl
