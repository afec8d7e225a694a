#include "vl-shell/src/win32/webview.h"

namespace vl::shell {
namespace {
constexpr int kNativeUiWidget = 1;  // the web view's own widget window
}

std::unique_ptr<WebViewLib> WebViewLib::load(const std::filesystem::path& dll) {
    HMODULE m = LoadLibraryExW(dll.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m) return nullptr;
    auto lib = std::unique_ptr<WebViewLib>(new WebViewLib);
    lib->module_ = m;
    lib->create_ = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_create")));
    lib->navigate_ = reinterpret_cast<NavigateFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_navigate")));
    lib->destroy_ = reinterpret_cast<DestroyFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_destroy")));
    lib->native_ = reinterpret_cast<NativeFn>(reinterpret_cast<void*>(GetProcAddress(m, "webview_get_native_handle")));
    if (!lib->create_ || !lib->navigate_ || !lib->destroy_) return nullptr;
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
