// The system services the application uses through the runtime: the registry under
// HKEY_CURRENT_USER, the shell (open, reveal, shortcuts, known folders, the program
// picker), the packaged-install identity and its startup task, data protection, sounds
// and dumps. Each operation is one system call or one short COM exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-win/src/sys/types.h"

namespace vl::sys {

// Known folders the runtime asks for.
enum class KnownFolder : std::uint8_t {
    startup,          // FOLDERID_Startup
    program_files,    // FOLDERID_ProgramFiles
    program_files_x86,
    windows,          // FOLDERID_Windows
    documents,        // FOLDERID_Documents
    local_app_data,   // FOLDERID_LocalAppData
};

// Windows.ApplicationModel.StartupTaskState.
enum class StartupTaskState : std::int32_t {
    disabled = 0, disabled_by_user = 1, enabled = 2, disabled_by_policy = 3, enabled_by_policy = 4,
};
enum class StartupTaskOp : std::uint8_t { disable = 0, enable = 1, query = 2 };

// The program picker's request (IFileOpenDialog).
struct FileDialogRequest {
    Hwnd owner = 0;
    std::u16string title;
    std::u16string type_name;       // shown beside the filter
    std::u16string filter;          // e.g. u"*.exe"
    std::u16string start_folder;    // empty: the dialog's own choice
};

class Services {
public:
    virtual ~Services() = default;

    // RegEnumKeyExW under HKEY_CURRENT_USER\key (256-unit name buffer): the index-th
    // subkey name; an error at the end of the list.
    virtual SysResult<std::u16string> reg_subkey(std::u16string_view key, std::uint32_t index) = 0;
    // RegGetValueW restricted to REG_SZ (at most `max_bytes` bytes, terminator excluded).
    virtual SysResult<std::u16string> reg_string(std::u16string_view key, std::u16string_view value,
                                                 std::uint32_t max_bytes) = 0;
    // RegGetValueW restricted to REG_DWORD.
    virtual SysResult<std::uint32_t> reg_dword(std::u16string_view key, std::u16string_view value) = 0;
    // RegSetKeyValueW with REG_DWORD; the error code is the returned status.
    virtual SysStatus reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) = 0;

    // ShellExecuteW(no window, "open", target, …, SW_SHOWNORMAL): the returned value
    // (above 32 is success).
    virtual std::intptr_t shell_open(std::u16string_view target) = 0;
    // SHParseDisplayName then SHOpenFolderAndSelectItems (single-threaded apartment).
    virtual SysStatus reveal_in_folder(std::u16string_view path) = 0;
    // SHGetKnownFolderPath.
    virtual SysResult<std::u16string> known_folder(KnownFolder folder) = 0;
    // A shell link (IShellLinkW + IPersistFile::Save, single-threaded apartment).
    virtual SysStatus create_shortcut(std::u16string_view link_path, std::u16string_view target,
                                      std::u16string_view working_folder) = 0;
    // The program picker: the chosen file's path; nothing when the user cancels.
    virtual SysResult<std::optional<std::u16string>> pick_file(const FileDialogRequest& request) = 0;

    // GetCurrentPackageFamilyName: the name, or nothing without a package identity.
    virtual std::optional<std::u16string> package_family_name() = 0;
    // The package's startup task "id" driven through StartupTask.
    virtual SysResult<StartupTaskState> startup_task(std::u16string_view id, StartupTaskOp op) = 0;

    // CryptProtectData / CryptUnprotectData (CRYPTPROTECT_UI_FORBIDDEN), bytes to bytes.
    virtual SysResult<std::string> protect(const std::string& bytes) = 0;
    virtual SysResult<std::string> unprotect(const std::string& blob) = 0;

    // PlaySoundW(path, no module, SND_FILENAME | SND_NODEFAULT | SND_ASYNC).
    virtual bool play_sound(std::u16string_view path) = 0;
    // MiniDumpWriteDump of the current process (thread info, unloaded modules) into a new
    // file at path.
    virtual SysStatus write_minidump(std::u16string_view path) = 0;
};

}  // namespace vl::sys
