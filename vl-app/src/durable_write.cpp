#include "vl-app/src/durable_write.h"

#include "vl-win/src/sys/os.h"

namespace vl {

bool write_file_durable(const std::filesystem::path& path, std::string_view bytes) {
    return sys::write_file_durably(path, bytes).ok();
}

bool move_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    return sys::rename_replace(from, to).ok();
}

}  // namespace vl
