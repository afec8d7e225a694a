#include "vl-app/src/durable_write.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vl {

namespace fs = std::filesystem;

namespace {

fs::path temp_path_for(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

#ifdef _WIN32

bool write_and_flush(const fs::path& tmp, std::string_view bytes) {
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        ok = WriteFile(h, bytes.data(), chunk, &written, nullptr) && written > 0;
        if (ok) bytes.remove_prefix(written);
    }
    ok = ok && FlushFileBuffers(h);
    ok = CloseHandle(h) && ok;
    return ok;
}

bool replace_file(const fs::path& tmp, const fs::path& path) {
    // Another process (a virus scanner, a backup tool) may hold the old file for a
    // moment: try again briefly before giving up.
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD err = GetLastError();
        const bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= 10) return false;
        Sleep(20);
    }
}

#else

bool write_and_flush(const fs::path& tmp, std::string_view bytes) {
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool replace_file(const fs::path& tmp, const fs::path& path) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) return false;
    // The rename itself lives in the folder: sync it so the new name survives a crash.
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

#endif

}  // namespace

bool move_file_replacing(const fs::path& from, const fs::path& to) {
#ifdef _WIN32
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return ::rename(from.c_str(), to.c_str()) == 0;
#endif
}

bool write_file_durable(const fs::path& path, std::string_view bytes) {
    const fs::path tmp = temp_path_for(path);
    if (write_and_flush(tmp, bytes) && replace_file(tmp, path)) return true;
    std::error_code ec;
    fs::remove(tmp, ec);
    return false;
}

}  // namespace vl
