// Shared pieces of the service clients: the JSON type and its compact writer, the
// service hosts, the time limits, and the configuration handed to every client.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "vl-net/src/http.h"

namespace vl {

// Objects keep their members in a std::map, so they are written in ascending byte order
// of the keys.
using Json = nlohmann::json;

// Compact JSON text. Invalid UTF-8 inside strings (clipboard text, say) is replaced by
// U+FFFD instead of failing the whole request.
std::string compact_json(const Json& value);

// Arrays and objects nested deeper than this make a text from outside invalid: copying,
// comparing or writing such a value recurses once per level and would run out of stack.
inline constexpr std::size_t max_json_depth = 64;

// True when no array or object in `text` is nested deeper than `limit` levels (brackets
// inside strings do not count). Meant as a check ahead of parsing: for text that is not
// JSON the answer means nothing.
bool json_depth_within(std::string_view text, std::size_t limit = max_json_depth);

// `text` parsed as one JSON document, or a discarded value when it is not valid JSON or
// is nested deeper than max_json_depth. Every text from outside is parsed through here.
Json parse_outside_json(std::string_view text);

// The value of `text`, or JSON null when it is empty, not valid JSON or nested too deep.
Json parse_json_or_null(std::string_view text);

// Reduces a code that came from outside (a server's error code) to what may go into a
// log line: only [A-Za-z0-9_:.-], at most 60 characters. A CR or LF could forge lines.
std::string log_safe_code(std::string_view code);

// Every host the program talks to, each "name" or "name:port".
struct Endpoints {
    std::string api_host;       // the maker's API: account, sign-in, text and speech services
    std::string site_host;      // the maker's site: update manifest and installer
    std::string realtime_host;  // the outside realtime transcription endpoint
    std::string calendar_host;  // the calendar service whose new-event pages notes open

    // The hosts chosen at build time.
    static Endpoints production();

    // "https://" + the API host + "/v1/audio/transcriptions".
    std::string speech_url() const;
    // "https://" + host + path; path begins with "/".
    std::string api_url(std::string_view path) const;
    std::string site_url(std::string_view path) const;
    // "https://" + the calendar host + "/": what a note's calendar link must begin with.
    std::string calendar_prefix() const;
};

// Every time limit of the service calls, in one place so that tests can shorten them.
struct Limits {
    using ms = std::chrono::milliseconds;
    ms agent_idle{45000};      // the shared agent is renewed after more than this unused
    ms warm_up{5000};          // the throw-away GET ahead of a proofreading request
    ms account{30000};         // account and sign-in calls
    ms text{60000};            // translation and smart fix
    ms proofread{12000};       // automatic proofreading requests
    ms speech_session{10000};  // speech session request
    ms manifest{15000};        // update manifest
};

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
using AgentFactory = std::function<std::shared_ptr<HttpAgent>()>;

struct NetConfig {
    Endpoints endpoints = Endpoints::production();
    Limits limits;
    TlsTrust trust;
    MonotonicClock clock;      // empty: std::chrono::steady_clock
    AgentFactory make_agent;   // empty: this platform's transport with `trust`
};

// A call that got no usable answer, as a short code ("network", "http_404", ...).
struct ApiFailure {
    std::string code;
};

// A value or an ApiFailure.
template <class T>
class Outcome {
public:
    Outcome(T value) : v_(std::move(value)) {}
    Outcome(ApiFailure failure) : v_(std::move(failure)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    // Empty when ok().
    const std::string& code() const {
        static const std::string none;
        return ok() ? none : std::get<1>(v_).code;
    }

private:
    std::variant<T, ApiFailure> v_;
};

// True when `url` begins with the eight bytes "https://" (case matters).
bool has_https_scheme(std::string_view url);

}  // namespace vl
