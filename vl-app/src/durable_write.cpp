#include "vl-app/src/durable_write.h"

#include <fstream>
#include <iterator>

#include "vl-win/src/sys/os.h"

namespace vl {

bool write_file_durable(const std::filesystem::path& path, std::string_view bytes) {
    return sys::write_file_durably(path, bytes).ok();
}

std::optional<std::string> read_file_bytes(const std::filesystem::path& path) {
    // A folder opens as a stream on some systems and then throws on the read.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool ensure_folder(const std::filesystem::path& dir, std::string_view shown, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec && !std::filesystem::is_directory(dir)) {
        err << "error: cannot create the folder " << shown << ": " << ec.message() << "\n";
        return false;
    }
    return true;
}

namespace {

void remove_temps_beside(const std::filesystem::path& target) {
    namespace fs = std::filesystem;
    // Compared as UTF-8: a non-ASCII name in the folder must not throw on Windows.
    const std::u8string plain = target.filename().u8string() + u8".tmp";
    const std::u8string prefix = plain + u8"-";
    std::error_code ec;
    fs::directory_iterator it(target.parent_path().empty() ? fs::path(".") : target.parent_path(), ec);
    if (ec) return;
    for (const fs::directory_entry& entry : it) {
        const std::u8string other = entry.path().filename().u8string();
        if (other != plain && other.rfind(prefix, 0) != 0) continue;
        std::error_code type_ec;
        if (!entry.is_regular_file(type_ec)) continue;
        fs::remove(entry.path(), type_ec);
    }
}

}  // namespace

void remove_stale_temps(const std::filesystem::path& target) {
    remove_temps_beside(target);
    // A linked file is written beside the file it points at.
    const std::filesystem::path real = sys::final_target(target);
    if (real != target) remove_temps_beside(real);
}

bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return sys::rename_replace(from, to).ok();
}

}  // namespace vl
