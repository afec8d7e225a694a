// The system services the application uses through the runtime: the registry under
// HKEY_CURRENT_USER, the shell (open, reveal, shortcuts, known folders, the program
// picker), the packaged-install identity and its startup task, data protection, sounds
// and dumps. Each operation is one system call or one short COM exchange; what the
// answers mean to the program (codes, comparisons, retries) is decided above.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// A GUID in its parts (the order of the braced text form).
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::uint8_t data4[8] = {};
    friend bool operator==(const Guid&, const Guid&) = default;
};

// FOLDERID_ProgramFiles.
inline constexpr Guid kFolderProgramFiles{0x905e63b6, 0xc1bf, 0x494e, {0xb2, 0x9c, 0x65, 0xb7, 0x32, 0xd3, 0xd2, 0x1a}};

// Windows.ApplicationModel.StartupTaskState.
enum class StartupTaskState : std::int32_t {
    disabled = 0, disabled_by_user = 1, enabled = 2, disabled_by_policy = 3, enabled_by_policy = 4,
};
enum class StartupTaskOp : std::uint8_t { disable = 0, enable = 1, query = 2 };

// The code of a startup-task error that says the task itself could not be obtained
// (HRESULT_FROM_WIN32(ERROR_NOT_FOUND)); any other code is a failed operation on it.
inline constexpr std::uint32_t kStartupTaskNotObtained = 0x80070490u;

// The program picker's request (IFileOpenDialog).
struct FileDialogRequest {
    Hwnd owner = 0;
    std::u16string title;
    std::u16string type_name;            // the one filter entry's name
    std::u16string filter;               // its pattern, e.g. u"*.exe;*.lnk"
    std::u16string start_folder;         // empty: the dialog's own choice
    std::vector<std::u16string> places;  // added at the bottom of the navigation pane
};

class Services {
public:
    virtual ~Services() = default;

    // RegOpenKeyExW(HKEY_CURRENT_USER\key, KEY_ENUMERATE_SUB_KEYS), RegEnumKeyExW from
    // index 0 with a 256-unit name buffer until the first failing index, RegCloseKey:
    // the subkey names; an error when the key does not open.
    virtual SysResult<std::vector<std::u16string>> reg_subkeys(std::u16string_view key) = 0;
    // RegGetValueW restricted to REG_SZ into a buffer of `max_bytes` bytes: the text
    // without its terminator; an error also for a value longer than the buffer.
    virtual SysResult<std::u16string> reg_string(std::u16string_view key, std::u16string_view value,
                                                 std::uint32_t max_bytes) = 0;
    // RegGetValueW restricted to REG_DWORD.
    virtual SysResult<std::uint32_t> reg_dword(std::u16string_view key, std::u16string_view value) = 0;
    // RegSetKeyValueW with REG_DWORD; the error code is the returned status.
    virtual SysStatus reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) = 0;

    // ShellExecuteW(no window, "open", target, no parameters, no folder, SW_SHOWNORMAL):
    // the returned value (above 32 is success).
    virtual std::intptr_t shell_open(std::u16string_view target) = 0;
    // In a single-threaded apartment of its own: SHParseDisplayName of the path, then
    // SHOpenFolderAndSelectItems of the item (its failure ignored). An error only when
    // the path does not parse (a file that does not exist, for example).
    virtual SysStatus reveal_in_folder(std::u16string_view path) = 0;
    // SHGetKnownFolderPath(folder, 0, no token).
    virtual SysResult<std::u16string> known_folder(const Guid& folder) = 0;
    // CoInitializeEx(apartment-threaded) on the calling thread (kept), then a shell link
    // (IShellLinkW: SetPath, SetWorkingDirectory unless the folder is empty) saved through
    // IPersistFile::Save(link_path, TRUE).
    virtual SysStatus create_shortcut(std::u16string_view link_path, std::u16string_view target,
                                      std::u16string_view working_folder) = 0;
    // The program picker in a single-threaded apartment for the call: the chosen file's
    // path (a shortcut resolved to its target); nothing when the user cancels. An error's
    // code is the failing HRESULT (0 for a call that gave no object) and its message the
    // name of the failing step: "create", "types", "title", "options", "show",
    // "result" or "path".
    virtual SysResult<std::optional<std::u16string>> pick_file(const FileDialogRequest& request) = 0;

    // GetCurrentPackageFamilyName (256 units): the name, or nothing without a package
    // identity (or with an empty name).
    virtual std::optional<std::u16string> package_family_name() = 0;
    // The package's startup task `id` through StartupTask: the state after the operation.
    // kStartupTaskNotObtained: the task could not be obtained. Blocks until the
    // platform's asynchronous operations end.
    virtual SysResult<StartupTaskState> startup_task(std::u16string_view id, StartupTaskOp op) = 0;

    // CryptProtectData / CryptUnprotectData in the user's scope, no entropy, no prompt,
    // CRYPTPROTECT_UI_FORBIDDEN; the output block copied and released with LocalFree.
    virtual SysResult<std::string> protect(const std::string& bytes) = 0;
    virtual SysResult<std::string> unprotect(const std::string& blob) = 0;

    // PlaySoundW(path, no module, SND_FILENAME | SND_NODEFAULT | SND_ASYNC).
    virtual bool play_sound(std::u16string_view path) = 0;
    // Creates the file at path (truncating; shared for reading, writing and deleting),
    // MiniDumpWriteDump of the current process into it (thread info, unloaded modules),
    // closes it. An error when the file cannot be created (the system's message); else
    // nothing, or the error code a failing MiniDumpWriteDump left (GetLastError, maybe 0).
    virtual SysResult<std::optional<std::uint32_t>> write_minidump(std::u16string_view path) = 0;
};

}  // namespace vl::sys
