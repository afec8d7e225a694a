// File operations: the same real calls for both desktops (POSIX here, Win32 in the
// Windows build).
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "vl-win/src/sys/os.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vl::sys {
namespace {

std::u16string ascii16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

#ifdef _WIN32
SysError last_error(std::string_view what) {
    DWORD code = GetLastError();
    std::u16string msg = ascii16(what);
    wchar_t buf[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                             512, nullptr);
    while (n > 0 && (buf[n - 1] == L'\r' || buf[n - 1] == L'\n' || buf[n - 1] == L' ')) --n;
    if (n > 0) {
        msg += u": ";
        msg.append(reinterpret_cast<const char16_t*>(buf), n);
    }
    return SysError{static_cast<std::uint32_t>(code), std::move(msg)};
}

HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD creation) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool write_all(HANDLE h, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}
#else
SysError last_error(std::string_view what) {
    int code = errno;
    std::u16string msg = ascii16(what);
    msg += u": ";
    msg += ascii16(std::strerror(code));
    return SysError{static_cast<std::uint32_t>(code), std::move(msg)};
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
#endif

#ifdef _WIN32
// Another process (a virus scanner, a backup tool) may hold the old file for a moment:
// a rename over it is tried again briefly before it counts as failed.
bool move_over(const std::filesystem::path& from, const std::filesystem::path& to, DWORD flags) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | flags)) return true;
        const DWORD err = GetLastError();
        const bool held = err == ERROR_SHARING_VIOLATION || err == ERROR_ACCESS_DENIED || err == ERROR_LOCK_VIOLATION;
        if (!held || attempt >= 10) {
            SetLastError(err);
            return false;
        }
        Sleep(20);
    }
}
#endif

}  // namespace

// Where a write of `path` must land: the file a link (or a chain of them) points at, so
// that a settings or notes file linked into a synced folder stays a link and the synced
// copy gets the new content. A plain file, or a name that does not exist, is itself.
std::filesystem::path final_target(const std::filesystem::path& path) {
#ifdef _WIN32
    const DWORD attrs = GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    // Opening follows the link; the handle then names the file it reached.
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;  // a dangling link: written over as before
    std::wstring buf(512, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    if (n >= buf.size()) {
        buf.assign(n + 1, L'\0');
        n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= buf.size()) return path;
    buf.resize(n);
    // "\\?\C:\..." and "\\?\UNC\server\..." back to the ordinary forms.
    if (buf.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        buf = L"\\\\" + buf.substr(8);
    } else if (buf.rfind(L"\\\\?\\", 0) == 0) {
        buf = buf.substr(4);
    }
    return std::filesystem::path(buf);
#else
    std::filesystem::path at = path;
    // A loop of links ends here as the system's own open would.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec))) return at;
        std::filesystem::path next = std::filesystem::read_symlink(at, ec);
        if (ec) return at;
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    return at;
#endif
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::u8string s = path.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

SysResult<std::string> read_file(const std::filesystem::path& path) {
#ifdef _WIN32
    HANDLE h = open_file(path, GENERIC_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return last_error("CreateFileW");
    std::string out;
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
            SysError e = last_error("ReadFile");
            CloseHandle(h);
            return e;
        }
        if (got == 0) break;
        out.append(buf, got);
    }
    CloseHandle(h);
    return out;
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return last_error("open");
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SysError e = last_error("read");
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
#endif
}

SysStatus append_file(const std::filesystem::path& path, std::string_view bytes) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return last_error("CreateFileW");
    bool ok = write_all(h, bytes);
    SysStatus st = ok ? SysStatus{} : SysStatus{last_error("WriteFile")};
    CloseHandle(h);
    return st;
#else
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return last_error("open");
    bool ok = write_all(fd, bytes);
    SysStatus st = ok ? SysStatus{} : SysStatus{last_error("write")};
    ::close(fd);
    return st;
#endif
}

SysResult<std::uint64_t> file_size(const std::filesystem::path& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (ec) return SysError{static_cast<std::uint32_t>(ec.value()), ascii16(ec.message())};
    return static_cast<std::uint64_t>(size);
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

SysStatus rename_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef _WIN32
    if (!move_over(from, to, 0)) return last_error("MoveFileExW");
#else
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error("rename");
#endif
    return {};
}

SysStatus remove_file(const std::filesystem::path& path) {
#ifdef _WIN32
    if (!DeleteFileW(path.c_str())) {
        SysError e = last_error("DeleteFileW");
        if (e.code == ERROR_PATH_NOT_FOUND) e.code = kErrorFileNotFound;
        return e;
    }
#else
    if (::unlink(path.c_str()) != 0) {
        SysError e = last_error("unlink");
        if (e.code == ENOENT) e.code = kErrorFileNotFound;
        return e;
    }
#endif
    return {};
}

SysStatus create_folders(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return SysError{static_cast<std::uint32_t>(ec.value()), ascii16(ec.message())};
    return {};
}

SysStatus write_file_durably(const std::filesystem::path& target_in, std::string_view bytes,
                             const std::filesystem::path& temp_in) {
    const std::filesystem::path& named = target_in;
    const std::filesystem::path target = final_target(named);
    std::filesystem::path temp = temp_in;
    // Beside the link's target, so that the rename stays within one folder (and one disk).
    if (!temp.empty() && target != named) temp = target.parent_path() / temp.filename();
    if (temp.empty()) {
        // Unique per process and write: two writers (two threads, or the program and a
        // tool on one folder) never write into one temporary file.
        static std::atomic<unsigned long long> serial{0};
#ifdef _WIN32
        const unsigned long long pid = GetCurrentProcessId();
#else
        const unsigned long long pid = static_cast<unsigned long long>(::getpid());
#endif
        temp = target;
        temp += ".tmp-" + std::to_string(pid) + "-" + std::to_string(++serial);
    }
#ifdef _WIN32
    HANDLE h = open_file(temp, GENERIC_WRITE, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) return last_error("CreateFileW");
    if (!write_all(h, bytes) || !FlushFileBuffers(h)) {
        SysError e = last_error("WriteFile");
        CloseHandle(h);
        DeleteFileW(temp.c_str());
        return e;
    }
    CloseHandle(h);
    if (!move_over(temp, target, MOVEFILE_WRITE_THROUGH)) {
        SysError e = last_error("MoveFileExW");
        DeleteFileW(temp.c_str());
        return e;
    }
    return {};
#else
    // User files (settings with the protected key, notes, word counts) are the user's alone.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return last_error("open");
    if (!write_all(fd, bytes) || ::fsync(fd) != 0) {
        SysError e = last_error("write");
        ::close(fd);
        ::unlink(temp.c_str());
        return e;
    }
    if (::close(fd) != 0) {
        SysError e = last_error("close");
        ::unlink(temp.c_str());
        return e;
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        SysError e = last_error("rename");
        ::unlink(temp.c_str());
        return e;
    }
    // The rename lives in the folder: sync it so the new name survives a power cut.
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return {};
#endif
}

[[noreturn]] void exit_process_now(int status) {
#ifdef _WIN32
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
#endif
    ::_exit(status);
}

}  // namespace vl::sys
