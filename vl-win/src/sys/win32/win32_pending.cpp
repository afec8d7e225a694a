// Windows backends whose real calls come later: every call fails the way the system
// reports a call that cannot be made (no hook installed, nothing inserted, no window,
// no answer from a control), so the runtime above takes its failure paths.
#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

SysError pending(std::u16string call) { return not_available(std::move(call) + u": not available in this build"); }

class PendingUia final : public Uia {
public:
    SysResult<std::unique_ptr<UiaSession>> open(std::uint32_t) override { return pending(u"CoCreateInstance"); }
};

class PendingClipboard final : public Clipboard {
public:
    SysStatus open(Hwnd) override { return pending(u"OpenClipboard"); }
    SysStatus close() override { return pending(u"CloseClipboard"); }
    SysStatus empty() override { return pending(u"EmptyClipboard"); }
    std::uint32_t next_format(std::uint32_t) override { return 0; }
    SysResult<std::string> data(std::uint32_t) override { return pending(u"GetClipboardData"); }
    SysStatus set_data(std::uint32_t, const std::string&) override { return pending(u"SetClipboardData"); }
    std::uint32_t sequence_number() override { return 0; }
};

class PendingServices final : public Services {
public:
    SysResult<std::u16string> reg_subkey(std::u16string_view, std::uint32_t) override { return pending(u"RegEnumKeyExW"); }
    SysResult<std::u16string> reg_string(std::u16string_view, std::u16string_view, std::uint32_t) override {
        return pending(u"RegGetValueW");
    }
    SysResult<std::uint32_t> reg_dword(std::u16string_view, std::u16string_view) override {
        return pending(u"RegGetValueW");
    }
    SysStatus reg_set_dword(std::u16string_view, std::u16string_view, std::uint32_t) override {
        return pending(u"RegSetKeyValueW");
    }
    std::intptr_t shell_open(std::u16string_view) override { return 2; }  // ERROR_FILE_NOT_FOUND
    SysStatus reveal_in_folder(std::u16string_view) override { return pending(u"SHOpenFolderAndSelectItems"); }
    SysResult<std::u16string> known_folder(KnownFolder) override { return pending(u"SHGetKnownFolderPath"); }
    SysStatus create_shortcut(std::u16string_view, std::u16string_view, std::u16string_view) override {
        return pending(u"IShellLinkW");
    }
    SysResult<std::optional<std::u16string>> pick_file(const FileDialogRequest&) override {
        return pending(u"IFileOpenDialog");
    }
    std::optional<std::u16string> package_family_name() override { return std::nullopt; }
    SysResult<StartupTaskState> startup_task(std::u16string_view, StartupTaskOp) override {
        return pending(u"StartupTask");
    }
    SysResult<std::string> protect(const std::string&) override { return pending(u"CryptProtectData"); }
    SysResult<std::string> unprotect(const std::string&) override { return pending(u"CryptUnprotectData"); }
    bool play_sound(std::u16string_view) override { return false; }
    SysStatus write_minidump(std::u16string_view) override { return pending(u"MiniDumpWriteDump"); }
};

}  // namespace

Backend win32_backend() {
    static Win32Os os;
    static Win32Input input;
    static Win32Desktop desktop;
    static Win32Edit edit;
    static PendingUia uia;
    static PendingClipboard clipboard;
    static PendingServices services;
    return Backend{&os, &input, &desktop, &edit, &uia, &clipboard, &services};
}

}  // namespace vl::sys
