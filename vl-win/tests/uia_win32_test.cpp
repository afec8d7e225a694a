// UI Automation through the real automation object. Where the system has no automation
// server (Wine registers none), only the paths that find it unavailable can run.
#include <gtest/gtest.h>

#ifdef _WIN32

#include <windows.h>

#include "vl-win/src/caret.h"
#include "vl-win/src/private_field.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/dpi.h"
#include "vl-win/src/uia_text.h"

namespace vl::win {
namespace {

TEST(UiaWin32, OpensOrReportsTheAutomationObjectUnavailable) {
    const sys::Pid self = GetCurrentProcessId();
    auto session = sys::uia().open(kUiaTimeoutMs);
    if (!session.ok()) {
        EXPECT_NE(session.error().code, 0u);
        EXPECT_EQ(uia_focused_text(self), "UI Automation недоступна");
        EXPECT_EQ(uia_read_before_caret(self, 40), std::nullopt);
        EXPECT_EQ(is_private_field(self), FieldPrivacy::Unseen);
        std::printf("UI Automation unavailable: %s\n", uia_error_text(session.error()).c_str());
        return;
    }
    // A real automation object: the calls answer without faulting; a test process has
    // no focused field of its own.
    EXPECT_TRUE(session.value());
    auto focused = session.value()->focused_element();
    if (focused.ok() && focused.value()) (void)session.value()->process_id(focused.value());
    EXPECT_EQ(uia_read_before_caret(0xFFFFFFF0u, 1), std::nullopt);
}

TEST(UiaWin32, DpiAwarenessAndCaretRectAnswer) {
    (void)sys::set_per_monitor_dpi_awareness();
    const CaretRect r = caret_rect(true, 0x1);  // never the foreground window
    EXPECT_EQ(r.kind, AnchorKind::None);
}

}  // namespace
}  // namespace vl::win

#endif
