// Starting the installer through the shell's "open" verb rather than CreateProcessW: an
// installer that asks for elevation gets its consent prompt instead of failing with
// ERROR_ELEVATION_REQUIRED. The path is the file and the switches the parameters, so no
// command interpreter ever parses them.
#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "vl-app/src/update/launch.h"

namespace vl::app {

namespace {

class Win32File final : public InstallerFile {
public:
    explicit Win32File(HANDLE h) : h_(h) {}
    ~Win32File() override { CloseHandle(h_); }
    Win32File(const Win32File&) = delete;
    Win32File& operator=(const Win32File&) = delete;
    std::optional<std::size_t> read(char* data, std::size_t size) override {
        DWORD got = 0;
        const DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!ReadFile(h_, data, want, &got, nullptr)) return std::nullopt;
        return static_cast<std::size_t>(got);
    }

private:
    HANDLE h_;
};

class ShellLauncher final : public InstallerLauncher {
public:
    ~ShellLauncher() override {
        if (process_ != nullptr) CloseHandle(process_);
    }

    bool start(const std::filesystem::path& file, const std::vector<std::string>& switches) override {
        std::wstring params;
        for (const std::string& s : switches) {
            if (!params.empty()) params += L' ';
            params.append(s.begin(), s.end());  // the switches are ASCII
        }
        const std::wstring path = file.wstring();
        // The shell may hand the call to COM objects on this thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        // No error dialogs: a failure is logged, and a consent prompt still shows.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = path.c_str();
        info.lpParameters = params.c_str();
        info.nShow = SW_SHOWNORMAL;
        const BOOL ok = ShellExecuteExW(&info);
        if (SUCCEEDED(com)) CoUninitialize();
        if (!ok) return false;
        process_ = info.hProcess;
        return true;
    }

    std::int64_t wait() override {
        if (process_ == nullptr) return -1;
        std::int64_t code = -1;
        if (WaitForSingleObject(process_, INFINITE) == WAIT_OBJECT_0) {
            DWORD exit_code = 0;
            if (GetExitCodeProcess(process_, &exit_code)) code = static_cast<std::int64_t>(exit_code);
        }
        CloseHandle(process_);
        process_ = nullptr;
        return code;
    }

private:
    HANDLE process_ = nullptr;
};

}  // namespace

std::unique_ptr<InstallerFile> open_installer_file(const std::filesystem::path& path) {
    // Others may read (the shell must, to start it) but not write, rename or delete.
    HANDLE h = CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32File>(h);
}

std::optional<std::string> own_executable_path() {
    std::wstring buf(1024, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return std::nullopt;
        if (n < buf.size()) {
            buf.resize(n);
            const auto u8 = std::filesystem::path(buf).u8string();
            return std::string(u8.begin(), u8.end());
        }
        if (buf.size() >= 32768) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> environment_text(const char* name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return std::nullopt;
    std::wstring value(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    if (got >= n) return std::nullopt;
    value.resize(got);
    try {
        const auto u8 = std::filesystem::path(value).u8string();
        return std::string(u8.begin(), u8.end());
    } catch (const std::exception&) {
        return std::nullopt;  // not valid text: as if unset
    }
}

std::FILE* create_installer_file(const std::filesystem::path& path) { return _wfopen(path.c_str(), L"wb"); }

std::unique_ptr<InstallerLauncher> system_launcher() { return std::make_unique<ShellLauncher>(); }

}  // namespace vl::app
#endif
