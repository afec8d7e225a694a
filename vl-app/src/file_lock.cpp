#include "vl-app/src/file_lock.h"

#include <algorithm>
#include <cstdint>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vl {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::intptr_t kNone = -1;

#ifdef _WIN32
HANDLE open_with(const std::filesystem::path& path, DWORD access, DWORD creation) {
    // Shared fully: the lock is on a byte range, not on the opening.
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}
std::intptr_t open_lock_file(const std::filesystem::path& path) {
    HANDLE h = open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
        // A read-only file, or one of another account that lets us read: LockFileEx
        // needs only a read or a write right on the handle.
        h = open_with(path, GENERIC_READ, OPEN_EXISTING);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            // Not even readable: made anew when the folder allows (it holds no data).
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (DeleteFileW(path.c_str())) h = open_with(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        }
    }
    return h == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<std::intptr_t>(h);
}
bool try_lock(std::intptr_t handle) {
    OVERLAPPED at{};
    return LockFileEx(reinterpret_cast<HANDLE>(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                      &at) != 0;
}
void unlock_and_close(std::intptr_t handle) {
    OVERLAPPED at{};
    UnlockFileEx(reinterpret_cast<HANDLE>(handle), 0, 1, 0, &at);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
}
void close_only(std::intptr_t handle) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }
bool still_named(std::intptr_t, const std::filesystem::path&) { return true; }
#else
std::intptr_t open_lock_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // A read-only file, or one of another account that lets us read: flock needs no
        // write right.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 && errno == EACCES && ::unlink(path.c_str()) == 0) {
            // Not even readable: made anew when the folder allows (it holds no data).
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        }
    }
    return fd < 0 ? kNone : fd;
}
bool try_lock(std::intptr_t handle) {
    for (;;) {
        if (::flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EINTR) return false;
    }
}
// Still the file the path names: a lock file replaced (made anew by another process)
// after our opening would lock nothing anyone else sees.
bool still_named(std::intptr_t handle, const std::filesystem::path& path) {
    struct stat held{}, named{};
    return ::fstat(static_cast<int>(handle), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
void unlock_and_close(std::intptr_t handle) {
    ::flock(static_cast<int>(handle), LOCK_UN);
    ::close(static_cast<int>(handle));
}
void close_only(std::intptr_t handle) { ::close(static_cast<int>(handle)); }
#endif

}  // namespace

std::filesystem::path lock_path_for(const std::filesystem::path& file) {
    std::filesystem::path p = file;
    p += ".lock";
    return p;
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        other.handle_ = kNone;
    }
    return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
    if (handle_ != kNone) unlock_and_close(handle_);
    handle_ = kNone;
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lock_path, std::chrono::milliseconds wait,
                                          std::string* why, LockFailure* failure) {
    if (failure) *failure = LockFailure::none;
    std::intptr_t handle = open_lock_file(lock_path);
    if (handle == kNone) {
        if (why) *why = "cannot open " + lock_path.string();
        if (failure) *failure = LockFailure::unavailable;
        return std::nullopt;
    }
    const Clock::time_point deadline = Clock::now() + wait;
    // Short holds are the rule (one load-change-save): poll finely at first, then less.
    std::chrono::microseconds pause{200};
    for (;;) {
        if (try_lock(handle)) {
            if (still_named(handle, lock_path)) return FileLock(handle);
            unlock_and_close(handle);
            handle = open_lock_file(lock_path);
            if (handle == kNone) {
                if (why) *why = "cannot open " + lock_path.string();
                if (failure) *failure = LockFailure::unavailable;
                return std::nullopt;
            }
            continue;
        }
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
    }
    close_only(handle);
    if (why) *why = "held by another process: " + lock_path.string();
    if (failure) *failure = LockFailure::busy;
    return std::nullopt;
}

OrderedLock lock_in_order(std::timed_mutex& order, const std::filesystem::path& file, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    OrderedLock h{std::unique_lock(order, std::defer_lock), std::nullopt, LockFailure::none};
    if (!h.order.try_lock_until(deadline)) {
        h.failure = LockFailure::busy;
        return h;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    h.file = FileLock::acquire(lock_path_for(file), std::max(left, std::chrono::milliseconds(0)), nullptr, &h.failure);
    return h;
}

}  // namespace vl
