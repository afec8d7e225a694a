#include "vl-app/src/version.h"

#include <algorithm>
#include <limits>

namespace vl::app {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::uint64_t piece_value(std::string_view piece) {
    piece = trim(piece);
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t n = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (char c : piece) {
        if (c < '0' || c > '9') return 0;
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        if (n > (max - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace

std::vector<std::uint64_t> version_parts(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    std::vector<std::uint64_t> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(piece_value(text.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return parts;
}

bool is_newer_version(std::string_view a, std::string_view b) {
    const auto pa = version_parts(a);
    const auto pb = version_parts(b);
    const std::size_t n = std::max(pa.size(), pb.size());
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t x = i < pa.size() ? pa[i] : 0;
        const std::uint64_t y = i < pb.size() ? pb[i] : 0;
        if (x != y) return x > y;
    }
    return false;
}

}  // namespace vl::app
