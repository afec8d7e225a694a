#include "vl-app/src/version.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace vl::app {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::uint64_t part_value(std::string_view part) {
    part = trim(part);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : part) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
        v = v * 10 + d;
    }
    return v;
}

std::vector<std::uint64_t> parts(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint64_t> out;
    for (;;) {
        const auto dot = text.find('.');
        out.push_back(part_value(text.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return out;
}

}  // namespace

bool is_newer_version(std::string_view a, std::string_view b) noexcept {
    try {
        const auto pa = parts(a), pb = parts(b);
        const std::size_t n = pa.size() > pb.size() ? pa.size() : pb.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
            if (x != y) return x > y;
        }
    } catch (...) {
    }
    return false;
}

}  // namespace vl::app
