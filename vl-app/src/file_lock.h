// A lock between processes on one data folder: an exclusive lock (flock on Linux,
// LockFileEx on Windows) on a small companion file, such as "notes.json.lock" beside
// "notes.json". Every load-change-save of a shared file holds it, so two processes on one
// folder (the program and a tool, or two tools) never lose each other's changes. The
// lock ends with the process too, so a killed holder leaves nothing behind to clear.
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace vl {

// How long a change waits for another process before it gives up with a clear error.
inline constexpr std::chrono::milliseconds kFileLockWait{3000};
// The longest waits on the main thread: a stuck holder must not freeze the windows. At
// start-up (two files), and for a note change asked for by the page, which is told to the
// page when it cannot be had in time (a settings change is retried off the main thread).
inline constexpr std::chrono::milliseconds kMainThreadLockWait{120};
inline constexpr std::chrono::milliseconds kPageLockWait{300};

// Why a lock could not be had: another process holds it (`busy`), or the lock file can
// neither be opened nor made anew (`unavailable`: a folder that cannot be written, or a
// file left by another account in a folder that keeps it).
enum class LockFailure { none, busy, unavailable };

class FileLock {
public:
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Takes the lock of `lock_path` (created when missing), waiting up to `wait`. Nothing
    // when it could not be had in time or the file cannot be opened; `why` then says which
    // in words and `failure` as a kind. A lock file this user may not write is locked
    // through a read-only opening; one that cannot even be read is replaced when the
    // folder allows.
    static std::optional<FileLock> acquire(const std::filesystem::path& lock_path,
                                           std::chrono::milliseconds wait = kFileLockWait,
                                           std::string* why = nullptr, LockFailure* failure = nullptr);

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    void release() noexcept;
    std::intptr_t handle_ = -1;
};

// "{file}.lock" beside the file.
std::filesystem::path lock_path_for(const std::filesystem::path& file);

// This process's own order and then the folder's lock of `file`, both within one `wait`:
// the process's other change (say one waiting out a stuck peer) counts against the same
// wait, so the main thread is never held longer. `file` is empty unless both were had.
struct OrderedLock {
    std::unique_lock<std::timed_mutex> order;
    std::optional<FileLock> file;
    LockFailure failure = LockFailure::none;
};
OrderedLock lock_in_order(std::timed_mutex& order, const std::filesystem::path& file, std::chrono::milliseconds wait);

}  // namespace vl
