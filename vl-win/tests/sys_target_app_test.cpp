// The simulated program that answers copy, select-all and paste on its own thread.
#include <gtest/gtest.h>

#include "vl-win/src/sys/clipboard.h"
#include "vl-win/src/sys/sim/sim_target_app.h"

namespace vl::sys {
namespace {

using namespace std::chrono_literals;

constexpr std::uint16_t kLCtrl = 0xA2;

std::u16string clipboard_text() {
    if (!clipboard().open(0).ok()) return u"(busy)";
    auto data = clipboard().data(kCfUnicodeText);
    (void)clipboard().close();
    if (!data.ok()) return u"(none)";
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data->size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>((*data)[i]) |
                                             (static_cast<unsigned char>((*data)[i + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

void ctrl(SimDesktop& d, char key) {
    d.key_down(kLCtrl);
    d.tap(static_cast<std::uint16_t>(key));
    d.key_up(kLCtrl);
}

struct Fixture {
    SimDesktop d;
    Hwnd w = d.window(d.process("writer.exe"), u"Writer");
    Hwnd f = d.edit(w, u"Edit");
    SimTargetApp app{d, f};
    Fixture() { d.focus(f); }
};

TEST(SysTargetApp, CopiesSelectsAndPastesThroughTheClipboard) {
    struct Case {
        const char* name;
        std::size_t from, to;
        std::string keys;
        std::u16string clip, text;
        bool seq_moved;
    };
    const Case cases[] = {
        {"copy of a selection", 0, 5, "C", u"hello", u"hello world", true},
        {"copy with nothing selected", 5, 5, "C", u"(none)", u"hello world", false},
        {"select all, copy", 5, 5, "AC", u"hello world", u"hello world", true},
        {"copy, then paste over the selection", 0, 5, "CV", u"hello", u"hello world", true},
        {"select all, copy, paste twice", 3, 3, "ACVV", u"hello world", u"hello worldhello world", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture x;
        x.d.set_text(x.f, u"hello world");
        x.d.select(x.f, c.from, c.to);
        const std::uint32_t seq = clipboard().sequence_number();
        for (char k : c.keys) ctrl(x.d, k);
        ASSERT_TRUE(x.d.settle());
        ASSERT_TRUE(x.app.idle());
        EXPECT_EQ(clipboard_text(), c.clip);
        EXPECT_EQ(x.d.text(x.f), c.text);
        EXPECT_EQ(clipboard().sequence_number() != seq, c.seq_moved);
    }
}

TEST(SysTargetApp, HandlesKeysInOrderEachAfterItsDelay) {
    Fixture x;
    x.d.set_text(x.f, u"one two");
    x.d.select(x.f, 0, 3);
    x.app.script_delays('C', {120ms});  // only the first copy is slow
    const auto t0 = std::chrono::steady_clock::now();
    ctrl(x.d, 'C');
    ctrl(x.d, 'A');
    ctrl(x.d, 'C');
    x.d.type("x");  // typed behind the shortcuts, so after them
    ASSERT_TRUE(x.d.settle());
    EXPECT_EQ(clipboard_text(), u"(none)");  // nothing has landed yet
    ASSERT_TRUE(x.app.idle());
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 120ms);
    EXPECT_EQ(x.app.handled(), (std::vector<std::string>{"C", "A", "C"}));
    EXPECT_EQ(clipboard_text(), u"one two");
    EXPECT_EQ(x.d.text(x.f), u"x");
}

TEST(SysTargetApp, PasteTakesTheFieldsLineBreaks) {
    Fixture x;
    ASSERT_TRUE(clipboard().open(x.w).ok());
    ASSERT_TRUE(clipboard().empty().ok());
    const std::u16string text = u"a\nb\r\nc\rd";
    std::string bytes;
    for (char16_t c : text) bytes += {static_cast<char>(c), '\0'};
    bytes.append(2, '\0');
    ASSERT_TRUE(clipboard().set_data(kCfUnicodeText, bytes).ok());
    ASSERT_TRUE(clipboard().close().ok());
    ctrl(x.d, 'V');
    ASSERT_TRUE(x.d.settle());
    ASSERT_TRUE(x.app.idle());
    EXPECT_EQ(x.d.text(x.f), u"a\r\nb\r\nc\r\nd");
}

}  // namespace
}  // namespace vl::sys
