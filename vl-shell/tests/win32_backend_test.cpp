// The Windows backend (under Wine in CI): the loop on the main thread, posts through
// the message-only window, exit codes, and windows and the tray where a display exists.
#if defined(_WIN32)
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

#include "vl-shell/src/shell.h"
#include "vl-shell/src/system_backend.h"
#include "vl-shell/src/win32/webview.h"

namespace vl::shell {
namespace {

std::shared_ptr<Backend> no_webview() {
    SystemBackendOptions o;
    o.load_webview = false;
    return make_system_backend(o);
}

ShellConfig config_with(std::function<std::optional<std::string>(Shell&)> setup) {
    ShellConfig c;
    c.pages = std::make_shared<DirPageSource>(std::filesystem::path());
    c.setup = std::move(setup);
    c.on_run_event = [](Shell&, RunEvent& e) {
        if (!e.exit_code) e.refuse();
    };
    return c;
}

// A tray icon from one ICO entry in its bitmap form (16 x 16, 32 bits).
IconImage test_icon() {
    IconImage icon;
    icon.width = icon.height = 16;
    BITMAPINFOHEADER bih{};
    bih.biSize = sizeof bih;
    bih.biWidth = 16;
    bih.biHeight = 32;  // colour and mask
    bih.biPlanes = 1;
    bih.biBitCount = 32;
    const auto* head = reinterpret_cast<const std::uint8_t*>(&bih);
    icon.bytes.assign(head, head + sizeof bih);
    for (int i = 0; i < 16 * 16; ++i) icon.bytes.insert(icon.bytes.end(), {0x40, 0xc0, 0x20, 0xff});
    icon.bytes.insert(icon.bytes.end(), 16 * 4, 0);
    return icon;
}

TEST(Win32Shell, PostsFromOtherThreadsRunOnTheLoopThreadAndTheExitCodeComesBack) {
    std::promise<Shell*> started;
    std::atomic<int> ran{0};
    std::atomic<DWORD> loop_thread{0};
    std::thread loop([&] {
        Shell shell(config_with([&](Shell& s) -> std::optional<std::string> {
                        loop_thread = GetCurrentThreadId();
                        started.set_value(&s);
                        return std::nullopt;
                    }),
                    no_webview());
        EXPECT_EQ(shell.run(), 42);
        EXPECT_FALSE(shell.post([] {}));
    });
    Shell* shell = started.get_future().get();
    std::vector<std::thread> senders;
    std::atomic<int> wrong_thread{0};
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                shell->post([&] {
                    if (GetCurrentThreadId() != loop_thread) ++wrong_thread;
                    ++ran;
                });
            }
            EXPECT_TRUE(shell->post_and_wait([] {}));
        });
    }
    for (auto& s : senders) s.join();
    EXPECT_EQ(ran.load(), 800);
    EXPECT_EQ(wrong_thread.load(), 0);
    shell->request_exit();  // refused: no code
    EXPECT_TRUE(shell->post_and_wait([] {}));
    shell->exit(42);
    loop.join();
}

TEST(Win32Shell, WindowsAndTrayWhereADisplayExists) {
    std::promise<Shell*> started;
    std::thread loop([&] {
        Shell shell(config_with([&](Shell& s) -> std::optional<std::string> {
                        started.set_value(&s);
                        return std::nullopt;
                    }),
                    no_webview());
        shell.run();
    });
    Shell* shell = started.get_future().get();
    WindowAttrs a;
    a.label = "pill";
    a.page = "pill.html";
    a.width = 300;
    a.height = 40;
    a.visible = false;
    a.decorations = false;
    a.always_on_top = true;
    a.no_activate = true;
    a.tool_window = true;
    auto built = shell->build_window(a);
    if (!built.window) {
        shell->exit(0);
        loop.join();
        GTEST_SKIP() << "no display: " << built.error;
    }
    auto w = built.window;
    EXPECT_EQ(w->is_visible(), false);
    auto handle = w->native_handle();
    ASSERT_TRUE(handle);
    const LONG_PTR ex = GetWindowLongPtrW(reinterpret_cast<HWND>(*handle), GWL_EXSTYLE);
    EXPECT_TRUE(ex & WS_EX_NOACTIVATE);
    EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(ex & WS_EX_TOPMOST);
    EXPECT_TRUE(w->set_position({100, 120}));
    EXPECT_TRUE(w->show());
    EXPECT_EQ(w->is_visible(), true);
    auto size = w->outer_size();
    ASSERT_TRUE(size);
    const double scale = w->scale_factor().value_or(0);
    EXPECT_GT(scale, 0.0);
    EXPECT_EQ(size->width, static_cast<std::uint32_t>(300 * scale + 0.5));
    EXPECT_TRUE(w->hide());
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(shell->window("pill"));

    const IconImage icon = test_icon();
    TrayConfig tray;
    tray.id = "main";
    tray.icon = icon;
    tray.tooltip = "Velmora";
    tray.menu = std::make_shared<Menu>();
    tray.menu->add_item("exit", "Exit");
    tray.menu_on_left_click = false;
    auto built_tray = shell->build_tray(tray);
    if (built_tray.tray) {
        EXPECT_TRUE(built_tray.tray->set_tooltip("Velmora 2"));
    } else {
        ADD_FAILURE() << built_tray.error;
    }
    IconImage broken;
    broken.bytes = {1, 2, 3};
    broken.width = broken.height = 16;
    tray.id = "broken";
    tray.icon = broken;
    EXPECT_EQ(shell->build_tray(tray).error, "icon");
    shell->exit(0);
    loop.join();
}

TEST(Win32WebView, TheLibraryLoadsWhereShippedAndANullWebViewIsReported) {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const auto dll = std::filesystem::path(std::wstring(exe, n)).parent_path() / "libwebview.dll";
    if (!std::filesystem::exists(dll)) GTEST_SKIP() << "libwebview.dll is not beside the tests";
    auto lib = WebViewLib::load(dll);
    ASSERT_TRUE(lib);
    // Without the WebView2 runtime (Wine) there is no web view: the fallback runs.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!parent) GTEST_SKIP() << "no display";
    void* view = lib->create(parent);
    const bool under_wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (under_wine) {
        EXPECT_EQ(view, nullptr);
    }
    if (view) lib->destroy(view);
    DestroyWindow(parent);
}

TEST(Win32WebView, WithoutAWebViewThePillStaysAHiddenWindow) {
    wchar_t exe[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    const auto dir = std::filesystem::path(std::wstring(exe, n)).parent_path();
    if (!std::filesystem::exists(dir / "libwebview.dll")) GTEST_SKIP() << "libwebview.dll is not beside the tests";
    SystemBackendOptions options;
    options.data_dir = dir / "webview-test-home";
    auto backend = make_system_backend(options);
    // Set before any web view is made: its profile in the data folder, a clear background.
    wchar_t value[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableW(L"WEBVIEW2_USER_DATA_FOLDER", value, MAX_PATH), 0u);
    EXPECT_EQ(std::filesystem::path(value), options.data_dir / "WebView2");
    ASSERT_GT(GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", value, MAX_PATH), 0u);
    EXPECT_EQ(std::wstring(value), L"0");

    std::promise<Shell*> started;
    std::thread loop([&] {
        Shell shell(config_with([&](Shell& s) -> std::optional<std::string> {
                        started.set_value(&s);
                        return std::nullopt;
                    }),
                    backend);
        shell.run();
    });
    Shell* shell = started.get_future().get();
    WindowAttrs a;
    a.label = "pill";
    a.page = "pill.html";
    a.visible = false;
    a.focused = false;
    a.transparent = true;
    auto built = shell->build_window(a);
    if (built.window) {
        EXPECT_EQ(built.window->is_visible(), false);
        EXPECT_TRUE(built.window->close());
    }
    const std::string error = built.error;
    shell->exit(0);
    loop.join();
    if (!built.window) GTEST_SKIP() << "no display: " << error;
}

TEST(Win32WebView, AMissingLibraryIsNamedItsWindowsNeverShowAndTheTrayTellsInstead) {
    SystemBackendOptions options;
    options.webview_dll = std::filesystem::temp_directory_path() / "vl-no-such-folder" / "libwebview.dll";
    auto backend = make_system_backend(options);
    EXPECT_EQ(backend->page_view_problem(), "libwebview.dll not found beside the program");

    std::promise<Shell*> started;
    std::thread loop([&] {
        Shell shell(config_with([&](Shell& s) -> std::optional<std::string> {
                        started.set_value(&s);
                        return std::nullopt;
                    }),
                    backend);
        shell.run();
    });
    Shell* shell = started.get_future().get();
    WindowAttrs a;
    a.label = "settings";
    a.page = "index.html";
    a.visible = true;
    a.focused = true;
    auto built = shell->build_window(a);
    if (!built.window) {
        shell->exit(0);
        loop.join();
        GTEST_SKIP() << "no display: " << built.error;
    }
    EXPECT_EQ(built.window->is_visible(), false);  // an empty window is never shown
    EXPECT_TRUE(built.window->show());
    EXPECT_TRUE(built.window->focus());
    EXPECT_EQ(built.window->is_visible(), false);
    EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(*built.window->native_handle())));

    TrayConfig tray;
    tray.id = "main";
    tray.icon = test_icon();
    tray.tooltip = "Velmora";
    ASSERT_TRUE(shell->build_tray(tray).tray);
    bool told = false;
    EXPECT_TRUE(shell->post_and_wait([&] { told = backend->tray_notify("main", "Velmora", "Словари не найдены"); }));
    EXPECT_TRUE(told);
    EXPECT_TRUE(shell->post_and_wait([&] { told = backend->tray_notify("other", "Velmora", "x"); }));
    EXPECT_FALSE(told);  // no such icon
    shell->exit(0);
    loop.join();
}

}  // namespace
}  // namespace vl::shell
#endif
