// The real system services: HKEY_CURRENT_USER, the shell, the package identity, data
// protection, sounds and dumps. Every COM object is released before the call returns.
//
// The startup task of a packaged install (Windows.ApplicationModel.StartupTask) is not
// called: MinGW carries no WinRT headers for it, and the ids of its asynchronous
// interfaces are generated from their parameters, which nothing here could check. This
// build makes no packaged install, so the task is answered as one that cannot be
// obtained.
#include <windows.h>
// After windows.h:
#include <dbghelp.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincrypt.h>

#include <cstring>
#include <vector>

#include "vl-win/src/sys/win32/win32_backend.h"

namespace vl::sys {
namespace {

std::wstring wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string from_wide(const wchar_t* text, std::size_t n) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), n);
}

SysError hresult_error(std::u16string_view call, HRESULT hr) {
    return SysError{static_cast<std::uint32_t>(hr), std::u16string(call)};
}

// Releases a COM interface at the end of the scope.
template <class T>
struct ComRef {
    T* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

// CoUninitialize at the end of the scope when the initialisation succeeded.
struct Apartment {
    bool entered = false;
    explicit Apartment(DWORD flags) : entered(SUCCEEDED(CoInitializeEx(nullptr, flags))) {}
    ~Apartment() {
        if (entered) CoUninitialize();
    }
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;
};

GUID to_guid(const Guid& g) {
    GUID out;
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4, 8);
    return out;
}

// GetCurrentPackageFamilyName (appmodel.h, Windows 8 and later), by its documented
// signature: LONG WINAPI (UINT32* length, PWSTR name). MinGW has neither the header nor
// the import, so the function is looked up in kernel32 at run time.
using GetCurrentPackageFamilyNameFn = LONG(WINAPI*)(UINT32*, PWSTR);

}  // namespace

// --- registry

SysResult<std::vector<std::u16string>> Win32Services::reg_subkeys(std::u16string_view key) {
    HKEY h = nullptr;
    const LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, wide(key).c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &h);
    if (opened != ERROR_SUCCESS) return win32_error(u"RegOpenKeyExW", static_cast<std::uint32_t>(opened));
    std::vector<std::u16string> names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD len = 256;
        if (RegEnumKeyExW(h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.push_back(from_wide(name, len));
    }
    RegCloseKey(h);
    return names;
}

SysResult<std::u16string> Win32Services::reg_string(std::u16string_view key, std::u16string_view value,
                                                    std::uint32_t max_bytes) {
    std::vector<wchar_t> buf(max_bytes / 2 + 1, 0);
    DWORD size = max_bytes;
    const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(value).c_str(), RRF_RT_REG_SZ, nullptr,
                                   buf.data(), &size);
    if (r != ERROR_SUCCESS) return win32_error(u"RegGetValueW", static_cast<std::uint32_t>(r));
    std::size_t n = size / 2;
    while (n > 0 && buf[n - 1] == 0) --n;
    return from_wide(buf.data(), n);
}

SysResult<std::uint32_t> Win32Services::reg_dword(std::u16string_view key, std::u16string_view value) {
    DWORD data = 0, size = sizeof data;
    const LSTATUS r = RegGetValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(value).c_str(), RRF_RT_REG_DWORD,
                                   nullptr, &data, &size);
    if (r != ERROR_SUCCESS) return win32_error(u"RegGetValueW", static_cast<std::uint32_t>(r));
    return static_cast<std::uint32_t>(data);
}

SysStatus Win32Services::reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) {
    const DWORD d = data;
    const LSTATUS r =
        RegSetKeyValueW(HKEY_CURRENT_USER, wide(key).c_str(), wide(value).c_str(), REG_DWORD, &d, sizeof d);
    if (r != ERROR_SUCCESS) return win32_error(u"RegSetKeyValueW", static_cast<std::uint32_t>(r));
    return {};
}

// --- shell

std::intptr_t Win32Services::shell_open(std::u16string_view target) {
    HINSTANCE r = ShellExecuteW(nullptr, L"open", wide(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<std::intptr_t>(r);
}

SysStatus Win32Services::reveal_in_folder(std::u16string_view path) {
    Apartment apartment(COINIT_APARTMENTTHREADED);
    PIDLIST_ABSOLUTE item = nullptr;
    const HRESULT parsed = SHParseDisplayName(wide(path).c_str(), nullptr, &item, 0, nullptr);
    if (FAILED(parsed) || !item) return hresult_error(u"SHParseDisplayName", parsed);
    SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    CoTaskMemFree(item);
    return {};
}

SysResult<std::u16string> Win32Services::known_folder(const Guid& folder) {
    const GUID id = to_guid(folder);
    PWSTR path = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(id, 0, nullptr, &path);
    if (FAILED(hr) || !path) {
        if (path) CoTaskMemFree(path);
        return hresult_error(u"SHGetKnownFolderPath", hr);
    }
    std::u16string out = from_wide(path, std::wcslen(path));
    CoTaskMemFree(path);
    return out;
}

SysStatus Win32Services::create_shortcut(std::u16string_view link_path, std::u16string_view target,
                                         std::u16string_view working_folder) {
    // The calling thread stays in its apartment: the caller's thread has none, or has one.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    ComRef<IShellLinkW> link;
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(link.out()));
    if (FAILED(hr) || !link.p) return hresult_error(u"CoCreateInstance(ShellLink)", FAILED(hr) ? hr : E_POINTER);
    hr = link->SetPath(wide(target).c_str());
    if (FAILED(hr)) return hresult_error(u"IShellLinkW::SetPath", hr);
    if (!working_folder.empty()) {
        hr = link->SetWorkingDirectory(wide(working_folder).c_str());
        if (FAILED(hr)) return hresult_error(u"IShellLinkW::SetWorkingDirectory", hr);
    }
    ComRef<IPersistFile> file;
    hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.out()));
    if (FAILED(hr) || !file.p) return hresult_error(u"QueryInterface(IPersistFile)", FAILED(hr) ? hr : E_POINTER);
    hr = file->Save(wide(link_path).c_str(), TRUE);
    if (FAILED(hr)) return hresult_error(u"IPersistFile::Save", hr);
    return {};
}

SysResult<std::optional<std::u16string>> Win32Services::pick_file(const FileDialogRequest& request) {
    Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto step = [](const char16_t* name, HRESULT hr) { return SysError{static_cast<std::uint32_t>(hr), name}; };
    ComRef<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(dialog.out()));
    if (FAILED(hr)) return step(u"create", hr);
    if (!dialog.p) return step(u"create", S_OK);
    const std::wstring type_name = wide(request.type_name), filter = wide(request.filter);
    const COMDLG_FILTERSPEC spec{type_name.c_str(), filter.c_str()};
    if (FAILED(hr = dialog->SetFileTypes(1, &spec))) return step(u"types", hr);
    if (FAILED(hr = dialog->SetTitle(wide(request.title).c_str()))) return step(u"title", hr);
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(hr = dialog->GetOptions(&options))) return step(u"options", hr);
    if (FAILED(hr = dialog->SetOptions((options & ~FOS_FILEMUSTEXIST) | FOS_FORCEFILESYSTEM)))
        return step(u"options", hr);
    // The start folder and the places are conveniences: their failures are ignored.
    if (!request.start_folder.empty()) {
        ComRef<IShellItem> folder;
        if (SUCCEEDED(SHCreateItemFromParsingName(wide(request.start_folder).c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(folder.out()))) &&
            folder.p)
            dialog->SetFolder(folder.p);
    }
    for (const std::u16string& place : request.places) {
        ComRef<IShellItem> item;
        if (SUCCEEDED(SHCreateItemFromParsingName(wide(place).c_str(), nullptr, IID_IShellItem,
                                                  reinterpret_cast<void**>(item.out()))) &&
            item.p)
            dialog->AddPlace(item.p, FDAP_BOTTOM);
    }
    hr = dialog->Show(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(request.owner)));
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::u16string>{};
    if (FAILED(hr)) return step(u"show", hr);
    ComRef<IShellItem> result;
    if (FAILED(hr = dialog->GetResult(result.out()))) return step(u"result", hr);
    if (!result.p) return step(u"result", S_OK);
    PWSTR path = nullptr;
    if (FAILED(hr = result->GetDisplayName(SIGDN_FILESYSPATH, &path))) return step(u"path", hr);
    if (!path) return step(u"path", S_OK);
    std::u16string out = from_wide(path, std::wcslen(path));
    CoTaskMemFree(path);
    return std::optional<std::u16string>(std::move(out));
}

// --- package

std::optional<std::u16string> Win32Services::package_family_name() {
    static const auto fn = reinterpret_cast<GetCurrentPackageFamilyNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentPackageFamilyName")));
    if (!fn) return std::nullopt;
    wchar_t name[256];
    UINT32 len = 256;
    if (fn(&len, name) != ERROR_SUCCESS || len == 0) return std::nullopt;
    std::size_t n = len;
    while (n > 0 && name[n - 1] == 0) --n;
    if (n == 0) return std::nullopt;
    return from_wide(name, n);
}

SysResult<StartupTaskState> Win32Services::startup_task(std::u16string_view, StartupTaskOp) {
    return SysError{kStartupTaskNotObtained, u"StartupTask: not available in this build"};
}

// --- protection

SysResult<std::string> Win32Services::protect(const std::string& bytes) {
    DATA_BLOB in{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return win32_last_error(u"CryptProtectData");
    std::string blob(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return blob;
}

SysResult<std::string> Win32Services::unprotect(const std::string& blob) {
    DATA_BLOB in{static_cast<DWORD>(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return win32_last_error(u"CryptUnprotectData");
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

// --- sounds and dumps

bool Win32Services::play_sound(std::u16string_view path) {
    return PlaySoundW(wide(path).c_str(), nullptr, SND_FILENAME | SND_NODEFAULT | SND_ASYNC) != FALSE;
}

SysResult<std::optional<std::uint32_t>> Win32Services::write_minidump(std::u16string_view path) {
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        SysError e = win32_last_error(u"CreateFileW");
        // The system's own message alone.
        const std::size_t colon = e.message.find(u": ");
        if (colon != std::u16string::npos) e.message.erase(0, colon + 2);
        return e;
    }
    const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules);
    std::optional<std::uint32_t> failed;
    if (!MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, type, nullptr, nullptr, nullptr))
        failed = GetLastError();
    CloseHandle(file);
    return failed;
}

}  // namespace vl::sys
