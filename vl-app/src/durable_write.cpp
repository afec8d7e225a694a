#include "vl-app/src/durable_write.h"

#include <fstream>
#include <iterator>

#include "vl-win/src/sys/os.h"

namespace vl {

bool write_file_durable(const std::filesystem::path& path, std::string_view bytes) {
    return sys::write_file_durably(path, bytes).ok();
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return sys::rename_replace(from, to).ok();
}

}  // namespace vl
