// The single-instance guard on Windows: a named mutex "Local\<identifier>" marks the
// running instance; it takes later launches by WM_COPYDATA on a message-only window.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-shell/src/instance.h"
#include "vl-shell/src/win32/text.h"

namespace vl::shell {
namespace {

constexpr int kFindTries = 50;  // 100 ms apart: the first may still be starting
constexpr DWORD kSendTimeoutMs = 5000;
constexpr std::size_t kMaxLaunch = 64 * 1024;
constexpr ULONG_PTR kLaunchTag = 0x564c4c31;  // marks our WM_COPYDATA payload

std::wstring class_name(const std::string& key) { return L"VelmoraInstance:" + widen(key); }

class Win32Guard : public InstanceGuard {
public:
    Win32Guard(HANDLE mutex, std::wstring cls) : mutex_(mutex), class_(std::move(cls)) {}
    ~Win32Guard() override {
        if (thread_.joinable()) {
            if (HWND w = window_.load()) PostMessageW(w, WM_CLOSE, 0, 0);
            thread_.join();
        }
        ReleaseMutex(mutex_);
        CloseHandle(mutex_);
    }

    void listen(std::function<void(Launch)> on_launch) override {
        on_launch_ = std::move(on_launch);
        std::atomic<bool> ready{false};
        thread_ = spawn_thread([this, &ready] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &Win32Guard::proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = class_.c_str();
            RegisterClassExW(&wc);
            HWND w = CreateWindowExW(0, class_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
            window_.store(w);
            ready.store(true);
            if (!w) return;
            MSG msg;
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        });
        while (!ready.load()) std::this_thread::yield();
    }

private:
    static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_NCCREATE) {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32Guard*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        switch (msg) {
        case WM_COPYDATA: {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            if (!self || !cds || cds->dwData != kLaunchTag || cds->cbData > kMaxLaunch) return FALSE;
            Launch launch;
            if (!decode_launch(std::string(static_cast<const char*>(cds->lpData), cds->cbData), launch)) return FALSE;
            if (self->on_launch_) self->on_launch_(std::move(launch));
            return TRUE;
        }
        case WM_CLOSE:
            DestroyWindow(w);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(w, msg, wp, lp);
        }
    }

    HANDLE mutex_;
    std::wstring class_;
    std::atomic<HWND> window_{nullptr};
    std::thread thread_;
    std::function<void(Launch)> on_launch_;
};

}  // namespace

InstanceGuard::Acquired InstanceGuard::acquire(const std::string& key, const std::filesystem::path&,
                                               const Launch& mine) {
    Acquired result;
    const std::wstring name = L"Local\\" + widen(key);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    if (!mutex) return result;  // unguarded
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        result.outcome = Outcome::first;
        result.guard.reset(new Win32Guard(mutex, class_name(key)));
        return result;
    }
    CloseHandle(mutex);

    const std::string message = encode_launch(mine);
    const std::wstring cls = class_name(key);
    for (int attempt = 0; attempt < kFindTries; ++attempt) {
        if (HWND first = FindWindowExW(HWND_MESSAGE, nullptr, cls.c_str(), nullptr)) {
            // Only a process given the right may bring its window forward.
            DWORD pid = 0;
            GetWindowThreadProcessId(first, &pid);
            if (pid) AllowSetForegroundWindow(pid);
            COPYDATASTRUCT cds{kLaunchTag, static_cast<DWORD>(message.size()), const_cast<char*>(message.data())};
            DWORD_PTR answer = 0;
            if (SendMessageTimeoutW(first, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG,
                                    kSendTimeoutMs, &answer) &&
                answer) {
                break;
            }
        }
        Sleep(100);
    }
    result.outcome = Outcome::handed_over;
    return result;
}

}  // namespace vl::shell
