// The Windows backends (run under Wine in CI): the real os calls, and the services whose
// real calls come later failing as a failed call would.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <thread>

#include "vl-win/src/sys/backend.h"

namespace vl::sys {
namespace {

TEST(SysWin32, OsCallsAreReal) {
    Backend real = win32_backend();
    const auto a = real.os->now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto b = real.os->now();
    EXPECT_GT(b, a);
    const CalendarTime t = real.os->local_time();
    EXPECT_GE(t.year, 2020);
    EXPECT_GE(t.month, 1);
    EXPECT_LE(t.month, 12);
    const auto exe = real.os->exe_path();
    ASSERT_TRUE(exe.ok());
    EXPECT_TRUE(exe->ends_with(u".exe"));
    EXPECT_TRUE(real.os->env(u"PATH").has_value());
    EXPECT_FALSE(real.os->env(u"VL_SURELY_NOT_SET_ANYWHERE").has_value());
}

TEST(SysWin32, PendingServicesFailAsAFailedCallWould) {
    Backend real = win32_backend();
    const KeyInput k{0, u'a', kKeyUnicode, 0, kOwnInputMarker};
    EXPECT_EQ(real.input->send_input(std::span<const KeyInput>(&k, 1)), 0u);
    EXPECT_FALSE(real.input->set_keyboard_hook([](int, const KeyHookRecord&) { return false; }).ok());
    EXPECT_EQ(real.desktop->foreground_window(), 0u);
    EXPECT_FALSE(real.edit->text_length(0x1234));
    EXPECT_FALSE(real.clipboard->open(0).ok());
    EXPECT_LE(real.services->shell_open(u"x"), 32);
}

}  // namespace
}  // namespace vl::sys

#endif
