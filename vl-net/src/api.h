// The client of the maker's JSON API: one shared agent (renewed after a spell unused),
// JSON POSTs that hand back every reply with its status, a warm-up GET, and the
// addresses of the text services. Blocking; called from worker threads. Logs nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "vl-net/src/http.h"
#include "vl-net/src/net.h"

namespace vl {

struct ApiReply {
    Json body;                 // null when the body was empty, incomplete or not JSON
    std::uint16_t status = 0;  // any status: callers judge it
};

// The result of one JSON request: a reply, or the code of a failure without reply
// ("https_required", "tls_unavailable", "network", "network_timeout", "network_error").
class ApiResponse {
public:
    static ApiResponse reply(Json body, std::uint16_t status) { return ApiResponse(ApiReply{std::move(body), status}); }
    static ApiResponse failure(std::string code) { return ApiResponse(ApiFailure{std::move(code)}); }

    bool is_reply() const { return v_.index() == 0; }
    const ApiReply* as_reply() const { return std::get_if<ApiReply>(&v_); }
    // 0 for a failure.
    std::uint16_t status() const { return is_reply() ? std::get<ApiReply>(v_).status : 0; }
    // Null for a failure.
    const Json& body() const;
    // Empty for a reply.
    const std::string& code() const;

private:
    explicit ApiResponse(std::variant<ApiReply, ApiFailure> v) : v_(std::move(v)) {}
    std::variant<ApiReply, ApiFailure> v_;
};

class ApiClient {
public:
    explicit ApiClient(NetConfig config = {});
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    const NetConfig& config() const { return config_; }

    // POST `body` as compact JSON to `url` on the shared agent. An empty bearer sends no
    // Authorization header; a call with a bearer never follows a redirect, so the key
    // cannot be carried to another host.
    ApiResponse post_json(std::string_view url, std::string_view bearer, const Json& body,
                          std::chrono::milliseconds timeout);

    // The shared agent, renewed when it has not been handed out for longer than
    // Limits::agent_idle; or "tls_unavailable".
    Outcome<std::shared_ptr<HttpAgent>> shared_agent();

    // When the shared agent is stale, renews it and sends one GET to `url` whose outcome
    // is ignored, so that the next request finds an open connection. Otherwise nothing.
    void warm_up_get(std::string_view url);

private:
    std::chrono::steady_clock::time_point now() const;
    bool stale_locked(std::chrono::steady_clock::time_point now) const;

    NetConfig config_;
    std::mutex mutex_;
    std::shared_ptr<HttpAgent> agent_;
    std::optional<std::chrono::steady_clock::time_point> last_used_;
};

// The address of a text-service operation ("translations", "proofread", "correct")
// derived from the speech-service address.
std::string text_api_url(std::string_view speech_url, std::string_view name);

// The text at value["error"]["code"] when there is one, reduced by log_safe_code; else
// empty text.
std::string error_code_of(const Json& value);

}  // namespace vl
