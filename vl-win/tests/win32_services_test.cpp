// The system services through the real Windows calls (run under Wine in CI): the device
// key's protection, the clipboard, the registry behind tray pinning, the startup
// shortcut, minidumps and the package identity. No desktop is simulated here.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include "vl-win/src/autostart.h"
#include "vl-win/src/clipboard.h"
#include "vl-win/src/package.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/win32/win32_backend.h"
#include "vl-win/src/traypin.h"
#include "vl-win/src/utf16.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

namespace fs = std::filesystem;
using testing::read_text;
using testing::TempDir;

std::string exe_path() { return utf8_from_utf16(sys::os().exe_path().value()); }

TEST(Win32Services, ProtectionRoundTrip) {
    for (const char* secret : {"dk_123", "ключ ✓"}) {
        const auto stored = protect_secret(secret);
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->starts_with("dpapi:"));
        EXPECT_EQ(unprotect_secret(*stored), secret);
    }
    EXPECT_EQ(protect_secret(""), "");
    EXPECT_FALSE(unprotect_secret("dpapi:QUJD"));  // not a protected blob
}

TEST(Win32Services, ClipboardTextAndSnapshot) {
    ASSERT_TRUE(set_clipboard_text("привет ✓"));
    EXPECT_EQ(clipboard_text(), "привет ✓");
    const ClipboardSnapshot snap = clipboard_snapshot();
    ASSERT_FALSE(snap.empty());
    ASSERT_TRUE(set_clipboard_text("other"));
    EXPECT_TRUE(clipboard_restore(snap));
    EXPECT_EQ(clipboard_text(), "привет ✓");
    EXPECT_NE(sys::clipboard().owner_window().value(), 0u);
    EXPECT_EQ(GetClipboardOwner(),
              reinterpret_cast<HWND>(static_cast<std::uintptr_t>(sys::clipboard().owner_window().value())));
    // A block the clipboard refuses (it is not open) is freed again.
    const std::uint32_t freed = sys::win32_clipboard_freed_blocks();
    EXPECT_FALSE(sys::clipboard().set_data(sys::kCfUnicodeText, std::string(4, 'a')).ok());
    EXPECT_EQ(sys::win32_clipboard_freed_blocks(), freed + 1);
}

TEST(Win32Services, OnlyTemporaryTextIsKeptOutOfClipboardHistory) {
    const UINT exclude = RegisterClipboardFormatW(L"ExcludeClipboardContentFromMonitorProcessing");
    const UINT history = RegisterClipboardFormatW(L"CanIncludeInClipboardHistory");
    auto marks = [&] {
        std::optional<std::string> ex, hist;
        for (const ClipboardEntry& e : clipboard_snapshot()) {
            if (e.format == exclude) ex = e.data;
            if (e.format == history) hist = e.data;
        }
        return std::make_pair(ex, hist);
    };
    ASSERT_TRUE(set_clipboard_text("ответ для вставки", true));
    EXPECT_EQ(clipboard_text(), "ответ для вставки");
    const auto [ex, hist] = marks();
    EXPECT_TRUE(ex.has_value());
    ASSERT_TRUE(hist.has_value());
    ASSERT_GE(hist->size(), 4u);
    EXPECT_EQ(hist->substr(0, 4), std::string(4, '\0'));  // DWORD 0: not in the history
    // The user's own text (a copy from the settings window) is left as any other copy.
    ASSERT_TRUE(set_clipboard_text("мой текст"));
    EXPECT_EQ(marks(), std::make_pair(std::optional<std::string>(), std::optional<std::string>()));
}

TEST(Win32Services, TrayPinningInTheRegistry) {
    const std::wstring key = L"Control Panel\\NotifyIconSettings\\VelmoraTestEntry";
    const std::u16string exe16 = utf16_units(exe_path());
    const std::wstring path(exe16.begin(), exe16.end());
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"ExecutablePath", REG_SZ, path.c_str(),
                              static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const DWORD zero = 0;
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"IsPromoted", REG_DWORD, &zero, sizeof zero),
              ERROR_SUCCESS);
    EXPECT_EQ(tray_icon_entries(exe_path()), (std::vector<TrayIconEntry>{{"VelmoraTestEntry", false}}));
    EXPECT_EQ(tray_icon_state(exe_path()), kTrayHidden);
    EXPECT_TRUE(pin_tray_icon(exe_path()).ok());
    EXPECT_EQ(tray_icon_state(exe_path()), kTrayShown);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str()), ERROR_SUCCESS);
    EXPECT_EQ(pin_tray_icon(exe_path()), Outcome::failure("no_entry"));
}

TEST(Win32Services, StartupShortcutWhenNotPackaged) {
    TempDir dir;
    wchar_t old[4096];
    const DWORD had = GetEnvironmentVariableW(L"APPDATA", old, 4096);
    SetEnvironmentVariableW(L"APPDATA", dir.path().c_str());
    const fs::path folder = dir / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    fs::create_directories(folder);
    EXPECT_FALSE(package_family_name());
    EXPECT_FALSE(is_installed_build());  // the tests' executable has another name
    EXPECT_FALSE(autostart_enabled());
    EXPECT_TRUE(set_autostart(true).ok());
    EXPECT_TRUE(fs::exists(folder / "Velmora.lnk"));
    EXPECT_TRUE(autostart_enabled());
    EXPECT_TRUE(set_autostart(false).ok());
    EXPECT_TRUE(set_autostart(false).ok());
    EXPECT_FALSE(autostart_enabled());
    SetEnvironmentVariableW(L"APPDATA", had ? old : nullptr);
    // The startup task is not called in this build.
    EXPECT_EQ(run_startup_task(StartupTaskOp::query).error, "startup_task_missing");
    const fs::path data = fs::path(old) / "Velmora" / "personal.txt";
    EXPECT_EQ(real_data_path(data), data);
}

TEST(Win32Services, MinidumpShellAndSound) {
    TempDir dir;
    EXPECT_TRUE(write_minidump(dir / "hang.dmp").ok());
    EXPECT_TRUE(read_text(dir / "hang.dmp").starts_with("MDMP"));
    const Outcome missing = write_minidump(dir / "missing" / "hang.dmp");
    EXPECT_FALSE(missing.ok());
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_EQ(shell_open(sys::path_to_utf8(dir / "no-such-file.txt")), Outcome::failure("shell_2"));
    EXPECT_FALSE(play_sound(dir / "missing.wav"));
}

}  // namespace
}  // namespace vl::win

#endif
