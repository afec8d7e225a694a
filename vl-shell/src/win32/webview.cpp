#include "vl-shell/src/win32/webview.h"

#include <string>

#include "vl-shell/src/win32/text.h"

namespace vl::shell {
namespace {
constexpr int kNativeUiWidget = 1;  // the web view's own widget window

// The libraries of the Visual C++ runtime the DLL is linked against; where one is
// missing the loader only says "module not found" (126).
constexpr const wchar_t* kCppRuntime[] = {L"vcruntime140.dll", L"vcruntime140_1.dll", L"msvcp140.dll"};

std::string load_failure(const std::filesystem::path& dll, DWORD error) {
    std::error_code ec;
    if (!std::filesystem::exists(dll, ec)) return "libwebview.dll not found beside the program";
    for (const wchar_t* name : kCppRuntime) {
        if (HMODULE probe = LoadLibraryExW(name, nullptr, 0)) {
            FreeLibrary(probe);
            continue;
        }
        return "the Visual C++ runtime is missing (" + narrow(name) + "), libwebview.dll failed to load (error " +
               std::to_string(error) + ")";
    }
    return "libwebview.dll failed to load (error " + std::to_string(error) + ")";
}
}  // namespace

std::unique_ptr<WebViewLib> WebViewLib::load(const std::filesystem::path& dll, std::string& why) {
    // No "cannot find" box of the system's own for a missing dependency.
    const UINT before = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE m = LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD error = m ? 0 : GetLastError();
    SetErrorMode(before);
    if (!m) {
        why = load_failure(dll, error);
        return nullptr;
    }
    auto lib = std::unique_ptr<WebViewLib>(new WebViewLib);
    lib->module_ = m;
    lib->create_ = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_create")));
    lib->navigate_ = reinterpret_cast<NavigateFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_navigate")));
    lib->destroy_ = reinterpret_cast<DestroyFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_destroy")));
    lib->native_ = reinterpret_cast<NativeFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_get_native_handle")));
    if (!lib->create_ || !lib->navigate_ || !lib->destroy_) {
        why = "libwebview.dll lacks its entry points";
        return nullptr;
    }
    return lib;
}

WebViewLib::~WebViewLib() {
    if (module_) FreeLibrary(module_);
}

void* WebViewLib::create(HWND parent) const {
    // The library takes a pointer to the parent's handle.
    HWND handle = parent;
    return create_(0, &handle);
}

bool WebViewLib::navigate(void* view, const std::string& url) const { return navigate_(view, url.c_str()) == 0; }

void WebViewLib::destroy(void* view) const { destroy_(view); }

HWND WebViewLib::widget(void* view) const {
    return native_ ? static_cast<HWND>(native_(view, kNativeUiWidget)) : nullptr;
}

}  // namespace vl::shell
