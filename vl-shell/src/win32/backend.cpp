// The shell on Windows: the loop on the main thread, posts through a message-only
// window, our own windows each holding a web view, and the notification-area icon.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "vl-shell/src/backend.h"
#include "vl-shell/src/system_backend.h"
#include "vl-shell/src/win32/text.h"
#include "vl-shell/src/win32/webview.h"

namespace vl::shell {
namespace {

// Declared here rather than taken from the SDK headers: looked up at run time, so the
// program also starts where they are missing (Windows 10 before 1703, Wine).
using SetDpiContextFn = BOOL(WINAPI*)(HANDLE context);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND window);
using GetDpiForSystemFn = UINT(WINAPI*)();
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

constexpr UINT kWakeMessage = WM_APP + 1;
constexpr UINT kTrayMessage = WM_APP + 2;
constexpr double kBaseDpi = 96.0;

template <class F>
F user32_fn(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

UINT system_dpi() {
    static const auto fn = user32_fn<GetDpiForSystemFn>("GetDpiForSystem");
    if (fn) return fn();
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return static_cast<UINT>(dpi);
}

UINT window_dpi(HWND w) {
    static const auto fn = user32_fn<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = fn ? fn(w) : 0;
    return dpi ? dpi : system_dpi();
}

class Win32Backend : public Backend {
public:
    explicit Win32Backend(const SystemBackendOptions& options) {
        // Per-monitor DPI awareness, before any window exists (the program's manifest
        // declares it too; a host without that manifest gets it here).
        if (auto set = user32_fn<SetDpiContextFn>("SetProcessDpiAwarenessContext")) {
            set(kPerMonitorAwareV2);
        } else {
            SetProcessDPIAware();
        }
        if (options.load_webview) {
            // The web views keep their profile in the data folder and start transparent.
            if (!options.data_dir.empty()) {
                const std::wstring profile = (options.data_dir / "WebView2").wstring();
                SetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", profile.c_str());
            }
            SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", L"0");
            std::filesystem::path dll = options.webview_dll;
            if (dll.empty()) {
                wchar_t exe[MAX_PATH];
                const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
                dll = std::filesystem::path(std::wstring(exe, n)).parent_path() / "libwebview.dll";
            }
            std::string why;
            webview_ = WebViewLib::load(dll, why);
            if (!webview_) set_problem(why);
        }
        taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
    }

    ~Win32Backend() override {
        for (auto& [h, w] : windows_) {
            if (w.view) webview_->destroy(w.view);
        }
        for (auto& [id, t] : trays_) remove_tray(t);
    }

    bool has_webview() const { return webview_ != nullptr; }

    std::optional<std::string> page_view_problem() override {
        std::lock_guard lock(problem_lock_);
        return problem_;
    }

    bool open_in_browser(const std::string& url) override {
        const auto r = reinterpret_cast<std::intptr_t>(
            ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return r > 32;
    }

    bool tray_notify(const std::string& id, const std::string& title, const std::string& text) override {
        auto it = trays_.find(id);
        if (it == trays_.end()) return false;
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = tray_owner_;
        nid.uID = it->second.uid;
        nid.uFlags = NIF_INFO;
        nid.dwInfoFlags = NIIF_INFO;
        wcsncpy(nid.szInfoTitle, widen(title).c_str(), ARRAYSIZE(nid.szInfoTitle) - 1);
        wcsncpy(nid.szInfo, widen(text).c_str(), ARRAYSIZE(nid.szInfo) - 1);
        return Shell_NotifyIconW(NIM_MODIFY, &nid) != FALSE;
    }

    // ---- loop

    void run(Shell& shell) override {
        shell_ = &shell;
        ensure_helpers();
        // Web views want a single-threaded apartment on their thread.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        post_wake();
        MSG msg;
        while (!quit_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (SUCCEEDED(com)) CoUninitialize();
        shell_ = nullptr;
    }

    void wake() override {
        if (wake_pending_.exchange(true)) return;
        if (HWND w = post_window_.load()) PostMessageW(w, kWakeMessage, 0, 0);
        // Before the loop's window exists, run() posts the pending wake itself.
    }

    void quit() override {
        quit_ = true;
        PostQuitMessage(0);
    }

    // ---- windows

    std::optional<std::uintptr_t> create_window(const WindowAttrs& attrs, const std::string& url,
                                                std::string& error) override {
        ensure_helpers();
        const double scale = system_dpi() / kBaseDpi;
        DWORD style = attrs.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
        if (!attrs.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
        DWORD ex = 0;
        if (attrs.always_on_top) ex |= WS_EX_TOPMOST;
        if (attrs.no_activate) ex |= WS_EX_NOACTIVATE;
        if (attrs.tool_window) ex |= WS_EX_TOOLWINDOW;
        // An owned window stays out of the taskbar.
        HWND owner = attrs.skip_taskbar && !attrs.tool_window ? tray_owner_ : nullptr;

        RECT r{0, 0, static_cast<LONG>(attrs.width * scale + 0.5), static_cast<LONG>(attrs.height * scale + 0.5)};
        AdjustWindowRectEx(&r, style, FALSE, ex);
        const int w = r.right - r.left, h = r.bottom - r.top;
        int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
        if (attrs.centered) {
            if (auto m = primary_monitor()) {
                x = m->work_position.x + (static_cast<int>(m->work_size.width) - w) / 2;
                y = m->work_position.y + (static_cast<int>(m->work_size.height) - h) / 2;
            }
        } else if (!attrs.decorations) {
            x = y = 0;
        }
        NativeWindow native;
        native.attrs = attrs;
        native.scale = scale;
        const wchar_t* cls = attrs.shadow.value_or(false) && !attrs.decorations ? L"VelmoraShellWindowShadow"
                                                                                 : L"VelmoraShellWindow";
        HWND hwnd = CreateWindowExW(ex, cls, widen(attrs.title).c_str(), style, x, y, w, h, owner, nullptr,
                                    GetModuleHandleW(nullptr), this);
        if (!hwnd) {
            error = "CreateWindowExW failed: " + std::to_string(GetLastError());
            return std::nullopt;
        }
        windows_[hwnd] = std::move(native);
        NativeWindow& nw = windows_[hwnd];

        if (webview_ && !page_view_problem()) {
            nw.view = webview_->create(hwnd);  // may pump messages
            if (!nw.view) set_problem("the WebView2 runtime is missing or did not start (no web view was made)");
        }
        if (nw.view) {
            webview_->navigate(nw.view, url);
            fit_widget(hwnd, nw);
        }
        // Without a web view the window would be an empty box: it stays hidden, and its
        // callers show the page elsewhere.
        if (attrs.visible && !blank(nw)) {
            ShowWindow(hwnd, attrs.focused && !attrs.no_activate ? SW_SHOW : SW_SHOWNOACTIVATE);
            if (attrs.focused && !attrs.no_activate) SetForegroundWindow(hwnd);
        }
        return reinterpret_cast<std::uintptr_t>(hwnd);
    }

    void destroy_window(std::uintptr_t handle) override {
        HWND h = reinterpret_cast<HWND>(handle);
        auto it = windows_.find(h);
        if (it == windows_.end()) return;
        if (it->second.view) webview_->destroy(it->second.view);
        it->second.closing = true;
        DestroyWindow(h);
        windows_.erase(h);
    }

    bool show(std::uintptr_t handle) override {
        HWND h = known(handle);
        if (!h) return false;
        if (blank(windows_[h])) return true;
        ShowWindow(h, windows_[h].attrs.no_activate ? SW_SHOWNOACTIVATE : SW_SHOW);
        return true;
    }
    bool hide(std::uintptr_t handle) override {
        HWND h = known(handle);
        return h && (ShowWindow(h, SW_HIDE), true);
    }
    bool focus(std::uintptr_t handle) override {
        HWND h = known(handle);
        if (!h) return false;
        if (blank(windows_[h])) return true;
        SetForegroundWindow(h);
        SetFocus(h);
        return true;
    }
    bool unminimize(std::uintptr_t handle) override {
        HWND h = known(handle);
        if (!h) return false;
        if (IsIconic(h)) ShowWindow(h, SW_RESTORE);
        return true;
    }
    bool set_position(std::uintptr_t handle, Position p) override {
        HWND h = known(handle);
        return h && SetWindowPos(h, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    bool set_inner_size(std::uintptr_t handle, Size s) override {
        HWND h = known(handle);
        RECT client, outer;
        if (!h || !GetClientRect(h, &client) || !GetWindowRect(h, &outer)) return false;
        // The frame keeps its width: outer = inner + (outer - client) of now.
        const int fw = (outer.right - outer.left) - (client.right - client.left);
        const int fh = (outer.bottom - outer.top) - (client.bottom - client.top);
        return SetWindowPos(h, nullptr, 0, 0, static_cast<int>(s.width) + fw, static_cast<int>(s.height) + fh,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    std::optional<Size> outer_size(std::uintptr_t handle) override {
        HWND h = known(handle);
        RECT r;
        if (!h || !GetWindowRect(h, &r)) return std::nullopt;
        return Size{static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)};
    }
    std::optional<double> scale_factor(std::uintptr_t handle) override {
        HWND h = known(handle);
        if (!h) return std::nullopt;
        return window_dpi(h) / kBaseDpi;
    }
    std::optional<bool> is_visible(std::uintptr_t handle) override {
        HWND h = known(handle);
        if (!h) return std::nullopt;
        return IsWindowVisible(h) != FALSE;
    }
    std::optional<Monitor> primary_monitor() override {
        HMONITOR mon = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!mon || !GetMonitorInfoW(mon, &info)) return std::nullopt;
        Monitor m;
        m.position = {info.rcMonitor.left, info.rcMonitor.top};
        m.size = {static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left),
                  static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top)};
        m.work_position = {info.rcWork.left, info.rcWork.top};
        m.work_size = {static_cast<std::uint32_t>(info.rcWork.right - info.rcWork.left),
                       static_cast<std::uint32_t>(info.rcWork.bottom - info.rcWork.top)};
        m.scale = system_dpi() / kBaseDpi;
        return m;
    }

    // ---- tray

    bool tray_add(const std::string& id, const TrayConfig& config, std::string& error) override {
        ensure_helpers();
        Tray t;
        t.uid = next_tray_uid_++;
        t.icon = make_icon(config.icon);
        if (!t.icon) {
            error = "icon";
            return false;
        }
        t.tip = widen(config.tooltip);
        if (!notify(NIM_ADD, t)) {
            DestroyIcon(t.icon);
            error = "Shell_NotifyIconW failed";
            return false;
        }
        trays_[id] = t;
        return true;
    }

    bool tray_update(const std::string& id, const TrayConfig& config) override {
        auto it = trays_.find(id);
        if (it == trays_.end()) return false;
        HICON icon = make_icon(config.icon);
        if (!icon) return false;
        DestroyIcon(it->second.icon);
        it->second.icon = icon;
        it->second.tip = widen(config.tooltip);
        return notify(NIM_MODIFY, it->second);
    }

private:
    struct NativeWindow {
        WindowAttrs attrs;
        double scale = 1.0;
        void* view = nullptr;
        bool closing = false;
    };
    struct Tray {
        UINT uid = 0;
        HICON icon = nullptr;
        std::wstring tip;
    };

    void set_problem(const std::string& why) {
        std::lock_guard lock(problem_lock_);
        if (!problem_) problem_ = why;
    }

    // A window that would show nothing: no web view where one was wanted.
    bool blank(const NativeWindow& nw) {
        return !nw.view && page_view_problem().has_value();
    }

    HWND known(std::uintptr_t handle) {
        HWND h = reinterpret_cast<HWND>(handle);
        return windows_.count(h) ? h : nullptr;
    }

    // The chosen ICO entry, as stored in the file (PNG or bitmap), straight to an icon.
    static HICON make_icon(const IconImage& image) {
        if (image.bytes.empty()) return nullptr;
        return CreateIconFromResourceEx(const_cast<PBYTE>(image.bytes.data()), static_cast<DWORD>(image.bytes.size()),
                                        TRUE, 0x00030000, static_cast<int>(image.width),
                                        static_cast<int>(image.height), LR_DEFAULTCOLOR);
    }

    bool notify(DWORD what, const Tray& t) {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = tray_owner_;
        nid.uID = t.uid;
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        nid.uCallbackMessage = kTrayMessage;
        nid.hIcon = t.icon;
        wcsncpy(nid.szTip, t.tip.c_str(), ARRAYSIZE(nid.szTip) - 1);
        return Shell_NotifyIconW(what, &nid) != FALSE;
    }

    void remove_tray(Tray& t) {
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = tray_owner_;
        nid.uID = t.uid;
        Shell_NotifyIconW(NIM_DELETE, &nid);
        if (t.icon) DestroyIcon(t.icon);
        t.icon = nullptr;
    }

    void post_wake() {
        if (wake_pending_.load()) PostMessageW(post_window_.load(), kWakeMessage, 0, 0);
    }

    void ensure_helpers() {
        if (post_window_.load()) return;
        HINSTANCE inst = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.hInstance = inst;
        wc.lpfnWndProc = &Win32Backend::helper_proc;
        wc.lpszClassName = L"VelmoraShellHelper";
        RegisterClassExW(&wc);
        wc.lpfnWndProc = &Win32Backend::window_proc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = L"VelmoraShellWindow";
        RegisterClassExW(&wc);
        wc.style = CS_DROPSHADOW;
        wc.lpszClassName = L"VelmoraShellWindowShadow";
        RegisterClassExW(&wc);
        // Posts arrive at a message-only window; the tray's messages and the taskbar's
        // restart broadcast need a (never shown) top-level one.
        tray_owner_ = CreateWindowExW(0, L"VelmoraShellHelper", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, inst, this);
        post_window_.store(CreateWindowExW(0, L"VelmoraShellHelper", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, inst, this));
    }

    static Win32Backend* self_of(HWND w, UINT msg, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        return reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    }

    static LRESULT CALLBACK helper_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        Win32Backend* self = self_of(w, msg, lp);
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        if (msg == kWakeMessage) {
            self->wake_pending_.store(false);
            if (self->shell_) self->shell_->drain();
            return 0;
        }
        if (msg == kTrayMessage) {
            self->on_tray(static_cast<UINT>(wp), static_cast<UINT>(lp));
            return 0;
        }
        if (msg == self->taskbar_created_ && msg != 0) {
            // Explorer restarted: the icons must be added again.
            for (auto& [id, t] : self->trays_) self->notify(NIM_ADD, t);
            return 0;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }

    void on_tray(UINT uid, UINT mouse) {
        std::string id;
        for (auto& [name, t] : trays_) {
            if (t.uid == uid) id = name;
        }
        if (id.empty() || !shell_) return;
        TrayEvent e;
        switch (mouse) {
        case WM_LBUTTONDOWN: e = {TrayEvent::Kind::click, TrayEvent::Button::left, false}; break;
        case WM_LBUTTONUP: e = {TrayEvent::Kind::click, TrayEvent::Button::left, true}; break;
        case WM_RBUTTONDOWN: e = {TrayEvent::Kind::click, TrayEvent::Button::right, false}; break;
        case WM_RBUTTONUP: e = {TrayEvent::Kind::click, TrayEvent::Button::right, true}; break;
        case WM_MBUTTONUP: e = {TrayEvent::Kind::click, TrayEvent::Button::middle, true}; break;
        case WM_LBUTTONDBLCLK: e = {TrayEvent::Kind::double_click, TrayEvent::Button::left, true}; break;
        case WM_MOUSEMOVE: e = {TrayEvent::Kind::move, TrayEvent::Button::left, false}; break;
        default: return;
        }
        shell_->deliver_tray_event(id, e);
        const TrayConfig* config = shell_->tray_config(id);
        if (!config || !config->menu) return;
        const bool opens = (mouse == WM_RBUTTONUP) || (mouse == WM_LBUTTONUP && config->menu_on_left_click);
        if (opens) popup(id, *config->menu);
    }

    static void append(HMENU menu, const std::vector<std::shared_ptr<MenuItem>>& items, std::vector<std::string>& ids) {
        for (const auto& item : items) {
            switch (item->kind) {
            case MenuItem::Kind::separator:
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                break;
            case MenuItem::Kind::submenu: {
                HMENU sub = CreatePopupMenu();
                append(sub, item->children, ids);
                AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), widen(item->text).c_str());
                break;
            }
            default:
                ids.push_back(item->id);
                AppendMenuW(menu, MF_STRING | (item->kind == MenuItem::Kind::check && item->checked() ? MF_CHECKED : 0),
                            ids.size(), widen(item->text).c_str());
            }
        }
    }

    void popup(const std::string& tray_id, const Menu& model) {
        HMENU menu = CreatePopupMenu();
        std::vector<std::string> ids;
        append(menu, model.items, ids);
        POINT pt{};
        GetCursorPos(&pt);
        // Without this the menu would not close when the user clicks elsewhere.
        SetForegroundWindow(tray_owner_);
        const UINT cmd = static_cast<UINT>(
            TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, tray_owner_, nullptr));
        PostMessageW(tray_owner_, WM_NULL, 0, 0);
        DestroyMenu(menu);
        if (cmd >= 1 && cmd <= ids.size() && shell_) shell_->deliver_menu(tray_id, ids[cmd - 1]);
    }

    void fit_widget(HWND hwnd, const NativeWindow& nw) {
        if (!nw.view) return;
        if (HWND child = webview_->widget(nw.view)) {
            RECT r;
            GetClientRect(hwnd, &r);
            MoveWindow(child, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
        }
    }

    static LRESULT CALLBACK window_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        Win32Backend* self = self_of(w, msg, lp);
        if (!self) return DefWindowProcW(w, msg, wp, lp);
        auto it = self->windows_.find(w);
        if (it == self->windows_.end()) return DefWindowProcW(w, msg, wp, lp);
        NativeWindow& nw = it->second;
        switch (msg) {
        case WM_CLOSE:
            if (self->shell_) self->shell_->deliver_window_event(nw.attrs.label, WindowEvent::close_requested);
            return 0;
        case WM_ACTIVATE:
            if (self->shell_) {
                self->shell_->deliver_window_event(nw.attrs.label,
                                                   LOWORD(wp) == WA_INACTIVE ? WindowEvent::blurred : WindowEvent::focused);
            }
            break;
        case WM_SIZE:
            self->fit_widget(w, nw);
            break;
        case WM_GETMINMAXINFO:
            if (nw.attrs.min_size) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                const double scale = window_dpi(w) / kBaseDpi;
                RECT r{0, 0, static_cast<LONG>(nw.attrs.min_size->width * scale),
                       static_cast<LONG>(nw.attrs.min_size->height * scale)};
                AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(w, GWL_STYLE)), FALSE,
                                   static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
                info->ptMinTrackSize = {r.right - r.left, r.bottom - r.top};
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* r = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_ERASEBKGND:
            if (nw.attrs.background && !nw.attrs.transparent) {
                RECT r;
                GetClientRect(w, &r);
                const auto& c = *nw.attrs.background;
                HBRUSH brush = CreateSolidBrush(RGB(c.r, c.g, c.b));
                FillRect(reinterpret_cast<HDC>(wp), &r, brush);
                DeleteObject(brush);
                return 1;
            }
            break;
        default:
            break;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }

    Shell* shell_ = nullptr;
    std::unique_ptr<WebViewLib> webview_;
    std::mutex problem_lock_;
    std::optional<std::string> problem_;
    std::atomic<HWND> post_window_{nullptr};
    HWND tray_owner_ = nullptr;
    UINT taskbar_created_ = 0;
    std::atomic<bool> wake_pending_{false};
    bool quit_ = false;
    std::map<HWND, NativeWindow> windows_;
    std::map<std::string, Tray> trays_;
    UINT next_tray_uid_ = 1;
};

}  // namespace

std::shared_ptr<Backend> make_system_backend(const SystemBackendOptions& options) {
    return std::make_shared<Win32Backend>(options);
}

}  // namespace vl::shell
