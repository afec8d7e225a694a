// A small Windows program for the runtime's smoke test: a window with an Edit control of
// its own, into which it types the keys of its argument (US virtual keys, one SendInput
// each, 60 ms apart) like a person would, waits while the runtime corrects them, then
// writes the control's text to standard output as UTF-8.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void pump(DWORD ms) {
    const DWORD until = GetTickCount() + ms;
    while (static_cast<LONG>(until - GetTickCount()) > 0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(5);
    }
}

void press(WORD vk) {
    INPUT in[2] = {};
    for (INPUT& i : in) {
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = vk;
        i.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    }
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string keys = argc > 1 ? argv[1] : "ghbdtn ";
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"VlSmokeWindow";
    RegisterClassW(&wc);
    HWND top = CreateWindowExW(0, wc.lpszClassName, L"Smoke", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 200,
                               nullptr, nullptr, wc.hInstance, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 360, 30, top, nullptr,
                                wc.hInstance, nullptr);
    if (!top || !edit) return 3;
    ShowWindow(top, SW_SHOW);
    SetForegroundWindow(top);
    SetFocus(edit);
    pump(1500);  // the runtime's hooks are set in the other process meanwhile
    for (char c : keys) {
        const SHORT vk = VkKeyScanW(static_cast<WCHAR>(c));
        if (vk == -1) continue;
        press(static_cast<WORD>(vk & 0xFF));
        pump(60);
    }
    pump(2500);
    wchar_t buf[512] = {};
    GetWindowTextW(edit, buf, 512);
    char out[2048] = {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, buf, -1, out, sizeof out, nullptr, nullptr);
    if (n > 0) std::fwrite(out, 1, static_cast<std::size_t>(n - 1), stdout);
    std::fflush(stdout);
    DestroyWindow(top);
    return 0;
}
