#include "vl-net/src/api.h"

#include "vl-net/src/fetch.h"

namespace vl {

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the UTF-8 sequence starting at s[i]; on malformed input yields a non-space.
char32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
        len = 1;
        return 0xFFFD;
    }
    char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b >> 6) != 0x2) {
            len = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    len = n;
    return c;
}

std::string_view trim_unicode_space(std::string_view s) {
    std::size_t len = 0;
    while (!s.empty() && is_unicode_space(decode_at(s, 0, len))) s.remove_prefix(len);
    while (!s.empty()) {
        // Step back to the first byte of the last character.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) >> 6) == 0x2 && s.size() - start < 4) --start;
        const char32_t c = decode_at(s, start, len);
        if (start + len != s.size() || !is_unicode_space(c)) break;
        s.remove_suffix(len);
    }
    return s;
}

// A header value must not carry control characters: a CR or LF would add headers.
bool is_valid_header_value(std::string_view value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 32 && u != '\t') || u == 127) return false;
    }
    return true;
}

}  // namespace

const Json& ApiResponse::body() const {
    static const Json null_value;
    const ApiReply* r = as_reply();
    return r ? r->body : null_value;
}

const std::string& ApiResponse::code() const {
    static const std::string none;
    const ApiFailure* f = std::get_if<ApiFailure>(&v_);
    return f ? f->code : none;
}

ApiClient::ApiClient(NetConfig config) : config_(std::move(config)) {}

std::chrono::steady_clock::time_point ApiClient::now() const {
    return config_.clock ? config_.clock() : std::chrono::steady_clock::now();
}

bool ApiClient::stale_locked(std::chrono::steady_clock::time_point t) const {
    if (!agent_ || !last_used_) return true;
    const auto elapsed = t < *last_used_ ? std::chrono::steady_clock::duration::zero() : t - *last_used_;
    return elapsed > config_.limits.agent_idle;
}

Outcome<std::shared_ptr<HttpAgent>> ApiClient::shared_agent() {
    std::lock_guard lock(mutex_);
    const auto t = now();
    if (stale_locked(t)) {
        // Built under the lock so that concurrent callers wait for one build. Requests
        // still holding the previous agent finish with it.
        auto fresh = fetch_agent(config_);
        if (!fresh) return fresh;
        agent_ = std::move(fresh.value());
    }
    last_used_ = t;
    return agent_;
}

ApiResponse ApiClient::post_json(std::string_view url, std::string_view bearer, const Json& body,
                                 std::chrono::milliseconds timeout) {
    if (!has_https_scheme(url)) return ApiResponse::failure("https_required");
    if (!is_valid_header_value(bearer)) return ApiResponse::failure("network_error");
    auto agent = shared_agent();
    if (!agent) return ApiResponse::failure(agent.code());

    HttpRequest request;
    request.method = "POST";
    request.url = std::string(url);
    request.timeout = timeout;
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    if (!bearer.empty()) {
        request.headers.emplace_back("Authorization", "Bearer " + std::string(bearer));
        request.follow_redirects = false;
    }
    request.body = compact_json(body);

    const HttpOutcome outcome = agent.value()->send(request);
    if (outcome.failure != HttpFailure::none) return ApiResponse::failure(failure_code(outcome.failure));
    return ApiResponse::reply(outcome.body_complete ? parse_json_or_null(outcome.body) : Json(nullptr),
                              outcome.status);
}

void ApiClient::warm_up_get(std::string_view url) {
    bool stale = false;
    {
        std::lock_guard lock(mutex_);
        stale = stale_locked(now());
    }
    if (!stale || !has_https_scheme(url)) return;
    auto agent = shared_agent();
    if (!agent) return;
    HttpRequest request;
    request.method = "GET";
    request.url = std::string(url);
    request.timeout = config_.limits.warm_up;
    (void)agent.value()->send(request);
}

std::string text_api_url(std::string_view speech_url, std::string_view name) {
    std::string_view base = trim_unicode_space(speech_url);
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (const auto cut = base.find("/v1/audio/transcriptions"); cut != std::string_view::npos) base = base.substr(0, cut);
    std::string url(base);
    url += "/v1/text/";
    url += name;
    return url;
}

std::string error_code_of(const Json& value) {
    if (!value.is_object()) return {};
    const auto error = value.find("error");
    if (error == value.end() || !error->is_object()) return {};
    const auto code = error->find("code");
    if (code == error->end() || !code->is_string()) return {};
    return log_safe_code(code->get_ref<const std::string&>());
}

}  // namespace vl
