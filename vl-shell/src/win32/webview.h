// The web view library (libwebview.dll), loaded at run time. Each web view is embedded
// in one of our own windows and driven by our loop; the library's own loop never runs.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vl::shell {

class WebViewLib {
public:
    // Nothing when the DLL is missing, cannot be loaded or lacks an entry point; then
    // `why` names the cause (the file, the missing runtime, the system's error).
    static std::unique_ptr<WebViewLib> load(const std::filesystem::path& dll, std::string& why);
    static std::unique_ptr<WebViewLib> load(const std::filesystem::path& dll) {
        std::string why;
        return load(dll, why);
    }
    ~WebViewLib();

    // A web view filling `parent`, or null (no WebView2 runtime, no C++ runtime...).
    void* create(HWND parent) const;
    bool navigate(void* view, const std::string& url) const;
    void destroy(void* view) const;
    // The web view's own child window, to follow its parent's size; null if unknown.
    HWND widget(void* view) const;

private:
    using CreateFn = void*(__cdecl*)(int debug, void* window);
    using NavigateFn = int(__cdecl*)(void* w, const char* url);
    using DestroyFn = int(__cdecl*)(void* w);
    using NativeFn = void*(__cdecl*)(void* w, int kind);

    HMODULE module_ = nullptr;
    CreateFn create_ = nullptr;
    NavigateFn navigate_ = nullptr;
    DestroyFn destroy_ = nullptr;
    NativeFn native_ = nullptr;  // optional
};

}  // namespace vl::shell
