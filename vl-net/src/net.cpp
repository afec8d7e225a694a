#include "vl-net/src/net.h"

#ifndef VL_API_HOST
#define VL_API_HOST "api.velmora.app"
#endif
#ifndef VL_SITE_HOST
#define VL_SITE_HOST "velmora.app"
#endif
#ifndef VL_CALENDAR_HOST
#define VL_CALENDAR_HOST "calendar.google.com"
#endif
#ifndef VL_REALTIME_HOST
#define VL_REALTIME_HOST "api.openai.com"
#endif

namespace vl {

std::string compact_json(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool json_depth_within(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

Json parse_outside_json(std::string_view text) {
    if (!json_depth_within(text)) return Json(Json::value_t::discarded);
    return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

Json parse_json_or_null(std::string_view text) {
    if (text.empty()) return nullptr;
    Json parsed = parse_outside_json(text);
    if (parsed.is_discarded()) return nullptr;
    return parsed;
}

std::string log_safe_code(std::string_view code) {
    constexpr std::size_t max_len = 60;
    std::string out;
    for (char c : code) {
        if (out.size() == max_len) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == ':' || c == '.' || c == '-';
        if (keep) out += c;
    }
    return out;
}

Endpoints Endpoints::production() {
    return Endpoints{VL_API_HOST, VL_SITE_HOST, VL_REALTIME_HOST, VL_CALENDAR_HOST};
}

std::string Endpoints::speech_url() const { return api_url("/v1/audio/transcriptions"); }

std::string Endpoints::api_url(std::string_view path) const {
    std::string url = "https://" + api_host;
    url += path;
    return url;
}

std::string Endpoints::site_url(std::string_view path) const {
    std::string url = "https://" + site_host;
    url += path;
    return url;
}

std::string Endpoints::calendar_prefix() const { return "https://" + calendar_host + "/"; }

bool has_https_scheme(std::string_view url) { return url.substr(0, 8) == "https://"; }

}  // namespace vl
