// The simulated desktop's windows, focus, processes, clipboard and services.
#include <gtest/gtest.h>

#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/sim/sim_uia.h"

namespace vl::sys {
namespace {

TEST(SysDesktop, FocusForegroundAndWindowQueries) {
    SimDesktop d;
    EXPECT_EQ(desktop().foreground_window(), 0u);
    auto p = d.process("notepad.exe");
    auto w = d.window(p, u"Notepad", {.cls = u"Notepad"});
    auto f = d.edit(w, u"Edit");
    auto pw = d.edit(w, u"Edit", kWsChild | kWsVisible | kEsPassword);
    d.focus(f);
    EXPECT_EQ(desktop().foreground_window(), w);
    const WindowOwner owner = desktop().window_owner(f);
    EXPECT_EQ(owner.process, p);
    EXPECT_EQ(desktop().window_owner(w).thread, owner.thread);
    auto info = desktop().gui_thread_info(owner.thread);
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info->focus, f);
    EXPECT_EQ(info->active, w);
    EXPECT_EQ(info->caret, f);
    EXPECT_FALSE(desktop().gui_thread_info(0x12345).ok());

    EXPECT_EQ(desktop().class_name(w).value(), u"Notepad");
    EXPECT_EQ(desktop().class_name(f).value(), u"Edit");
    EXPECT_FALSE(desktop().class_name(0xBAD0).ok());
    EXPECT_TRUE(desktop().is_child(w, f));
    EXPECT_FALSE(desktop().is_child(f, w));
    EXPECT_TRUE(desktop().window_long(pw, kGwlStyle).value() & kEsPassword);
    EXPECT_FALSE(desktop().window_long(f, kGwlStyle).value() & kEsPassword);

    // The focus moves inside the window; the foreground stays.
    d.focus_within(w);
    EXPECT_EQ(desktop().gui_thread_info(owner.thread)->focus, w);
    d.destroy(w);
    EXPECT_EQ(desktop().foreground_window(), 0u);
    EXPECT_EQ(desktop().window_owner(f).thread, 0u);
}

TEST(SysDesktop, ProcessesCarryPathParentAndIntegrity) {
    SimDesktop d;
    auto admin = d.process("regedit.exe", {.integrity = kIntegrityHigh, .folder = u"C:\\Windows"});
    auto locked = d.process("secure.exe", {.integrity = 0, .image_readable = false});
    auto child = d.process("child.exe", {.parent = admin});
    EXPECT_EQ(desktop().process_image_path(admin).value(), u"C:\\Windows\\regedit.exe");
    EXPECT_EQ(desktop().process_integrity_level(admin).value(), kIntegrityHigh);
    EXPECT_EQ(desktop().own_integrity_level().value(), kIntegrityMedium);
    EXPECT_EQ(desktop().process_image_path(locked).error().code, kErrorAccessDenied);
    EXPECT_FALSE(desktop().process_integrity_level(locked).ok());
    EXPECT_FALSE(desktop().process_image_path(0x4242).ok());
    EXPECT_EQ(desktop().current_process_id(), d.self());
    auto snap = desktop().process_snapshot().value();
    bool found = false;
    for (const auto& e : snap)
        if (e.pid == child) {
            found = true;
            EXPECT_EQ(e.parent, admin);
            EXPECT_EQ(e.exe_file, u"child.exe");
        }
    EXPECT_TRUE(found);
}

TEST(SysDesktop, CaretAndGeometry) {
    SimDesktop d;
    auto w = d.window(d.process("app.exe"), u"App", {.rect = {100, 200, 500, 600}});
    auto f = d.edit(w, u"Edit");
    d.set_text(f, u"ab\r\ncd", 6);
    d.focus(f);
    auto info = desktop().gui_thread_info(desktop().window_owner(f).thread).value();
    EXPECT_EQ(info.caret_rect.left, 4 + 8 * 2);
    EXPECT_EQ(info.caret_rect.top, 2 + 16);
    EXPECT_EQ(desktop().window_rect(w).value(), (Rect{100, 200, 500, 600}));
    EXPECT_EQ(desktop().client_to_screen(w, {10, 20}).value(), (Point{110, 220}));
    EXPECT_TRUE(desktop().monitor_work_area({0, 0, 10, 10}).ok());
}

TEST(SysClipboard, OneOpenerFormatsInOrderAndASequenceNumber) {
    SimDesktop d;
    auto& c = clipboard();
    EXPECT_FALSE(c.set_data(kCfUnicodeText, "x").ok());  // not open
    const auto seq = c.sequence_number();
    const Hwnd owner = c.owner_window().value();
    EXPECT_EQ(c.owner_window().value(), owner);  // made once
    ASSERT_TRUE(c.open(owner).ok());
    ASSERT_TRUE(c.empty().ok());
    EXPECT_EQ(d.clipboard_owner(), owner);
    ASSERT_TRUE(c.set_data(kCfUnicodeText, std::string("h\0i\0\0\0", 6)).ok());
    ASSERT_TRUE(c.set_data(0xC123, "{\\rtf1}").ok());
    EXPECT_GT(c.sequence_number(), seq);
    // Another thread cannot open it meanwhile.
    std::thread([&] { EXPECT_FALSE(c.open(0).ok()); }).join();
    EXPECT_EQ(c.next_format(0), kCfUnicodeText);
    EXPECT_EQ(c.next_format(kCfUnicodeText), 0xC123u);
    EXPECT_EQ(c.next_format(0xC123), 0u);
    EXPECT_EQ(c.data(0xC123).value(), "{\\rtf1}");
    EXPECT_FALSE(c.data(2).ok());
    ASSERT_TRUE(c.close().ok());
    std::thread([&] {
        ASSERT_TRUE(c.open(0).ok());
        EXPECT_EQ(c.data(kCfUnicodeText).value().size(), 6u);
        EXPECT_TRUE(c.close().ok());
    }).join();
}

TEST(SysServices, RegistryShellAndProtection) {
    SimDesktop d;
    auto& s = services();
    const std::u16string key = u"Control Panel\\NotifyIconSettings";
    ASSERT_TRUE(s.reg_set_dword(key + u"\\123", u"IsPromoted", 1).ok());
    ASSERT_TRUE(s.reg_set_dword(key + u"\\456", u"IsPromoted", 0).ok());
    EXPECT_EQ(s.reg_subkeys(key).value(), (std::vector<std::u16string>{u"123", u"456"}));
    EXPECT_FALSE(s.reg_subkeys(u"Software\\Nothing").ok());
    EXPECT_EQ(s.reg_dword(key + u"\\123", u"IsPromoted").value(), 1u);
    EXPECT_FALSE(s.reg_string(key + u"\\123", u"IsPromoted", 2048).ok());
    EXPECT_GT(s.shell_open(u"https://example.invalid/"), 32);
    EXPECT_EQ(d.shell_calls().size(), 1u);
    auto blob = s.protect("secret").value();
    EXPECT_EQ(blob.find("secret"), std::string::npos);
    EXPECT_EQ(s.unprotect(blob).value(), "secret");
    EXPECT_FALSE(s.unprotect("secret").ok());
    EXPECT_TRUE(uia().open(400).ok());
    d.uia_view().set_available(false);  // a desktop without the automation server
    EXPECT_EQ(uia().open(400).error().code, kRegdbEClassNotReg);
}

}  // namespace
}  // namespace vl::sys
