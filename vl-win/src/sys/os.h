// The operating system below everything else: the clock every stored time and
// comparison of the runtime comes from (the simulated desktop lets tests set it), the
// local and UTC time, environment variables, the running executable's path; and the
// file operations, which are the same real calls on every desktop: plain appends and
// renames for logs, and one durable write for every file the user cares about.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// A calendar time (GetLocalTime / GetSystemTime).
struct CalendarTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const CalendarTime&, const CalendarTime&) = default;
};

class Os {
public:
    virtual ~Os() = default;

    // A monotonic clock, as time since an arbitrary origin fixed for the process.
    virtual std::chrono::nanoseconds now() = 0;
    // The local time (GetLocalTime).
    virtual CalendarTime local_time() = 0;
    // The UTC time (GetSystemTime).
    virtual CalendarTime utc_time() = 0;
    // An environment variable; nothing when it is not set.
    virtual std::optional<std::u16string> env(std::u16string_view name) = 0;
    // The running executable's full path (GetModuleFileNameW).
    virtual SysResult<std::u16string> exe_path() = 0;
    // A 1 ms system timer while on (timeBeginPeriod / timeEndPeriod), so that the pace of
    // replayed keys and the short waits of a fix are not stretched to the default tick
    // (15.6 ms). Setting the state it is in already does nothing. No effect elsewhere.
    virtual void set_fine_timer(bool on) { (void)on; }
};

// ---------------------------------------------------------------------------------------
// Files (real on every desktop). Paths are std::filesystem paths; build them from UTF-8
// text with path_from_utf8 so that non-ASCII names survive on Windows.

std::filesystem::path path_from_utf8(std::string_view utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// The whole file.
SysResult<std::string> read_file(const std::filesystem::path& path);
// Opens for appending (creating the file), writes the bytes in one write, closes.
SysStatus append_file(const std::filesystem::path& path, std::string_view bytes);
// The file's size; an error when it does not exist.
SysResult<std::uint64_t> file_size(const std::filesystem::path& path);
bool file_exists(const std::filesystem::path& path);
// Renames, replacing an existing target (MoveFileExW with MOVEFILE_REPLACE_EXISTING).
SysStatus rename_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// Deletes a file; an error that says so when it does not exist (kErrorFileNotFound).
SysStatus remove_file(const std::filesystem::path& path);
// Creates the folder and its missing parents; success when it exists already.
SysStatus create_folders(const std::filesystem::path& path);

// The one way to write a file the user cares about: the bytes go to `temp` (by default
// the target's name with ".tmp-{process}-{serial}" added), are flushed to the disk, and the temporary file
// is renamed over the target; on Linux the folder is synced too, so the rename survives
// a power cut. On any failure the old target is untouched and the temporary file is
// removed. A target that is a link stays one: the write goes to the file it points at,
// with the temporary file (named as `temp`, or by default) in that file's folder.
SysStatus write_file_durably(const std::filesystem::path& target, std::string_view bytes,
                             const std::filesystem::path& temp = {});
// The file a link (or a chain of links) at `path` leads to; `path` itself when it is no
// link (and on Windows when the link leads nowhere).
std::filesystem::path final_target(const std::filesystem::path& path);

// Ends the whole process at once with the given status (_exit / TerminateProcess): no
// destructors, no atexit handlers, no flushing of other threads' buffers.
[[noreturn]] void exit_process_now(int status);

}  // namespace vl::sys
