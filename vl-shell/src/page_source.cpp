#include "vl-shell/src/page_source.h"

#include <fstream>
#include <iterator>

namespace vl::shell {

std::optional<std::string> DirPageSource::get(std::string_view path) const {
    // Only plain relative names below the folder: no empty, "." or ".." segment.
    if (path.size() < 2 || path.front() != '/') return std::nullopt;
    const std::string_view rest = path.substr(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        const std::string_view seg = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string_view::npos ||
            seg.find('\0') != std::string_view::npos || seg.find(':') != std::string_view::npos) {
            return std::nullopt;
        }
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    const std::filesystem::path file = dir_ / std::filesystem::path(std::string(rest));
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vl::shell
