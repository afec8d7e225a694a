// The Windows backends (run under Wine in CI): the real os calls, and the parts whose
// real calls come later failing as a failed call would.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <algorithm>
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

TEST(SysWin32, InputDesktopAndEditCallsAreReal) {
    Backend real = win32_backend();
    EXPECT_EQ(real.input->map_virtual_key('A', kMapVkToVsc), 0x1Eu);
    EXPECT_EQ(real.input->current_thread_id(), real.input->current_thread_id());
    const Pid self = real.desktop->current_process_id();
    const auto image = real.desktop->process_image_path(self);
    ASSERT_TRUE(image.ok());
    EXPECT_TRUE(image->ends_with(u".exe"));
    EXPECT_FALSE(real.desktop->process_image_path(0).ok());
    const auto snapshot = real.desktop->process_snapshot();
    ASSERT_TRUE(snapshot.ok());
    EXPECT_TRUE(std::any_of(snapshot->begin(), snapshot->end(), [&](const ProcessEntry& e) { return e.pid == self; }));
    EXPECT_FALSE(real.desktop->class_name(0x1234).ok());
    EXPECT_EQ(real.desktop->window_owner(0x1234).thread, 0u);
    EXPECT_FALSE(real.edit->text_length(0x1234));
    EXPECT_FALSE(real.edit->set_selection(0x1234, 0, 0));
}

TEST(SysWin32, PendingServicesFailAsAFailedCallWould) {
    Backend real = win32_backend();
    EXPECT_FALSE(real.uia->open(400).ok());
}

}  // namespace
}  // namespace vl::sys

#endif
