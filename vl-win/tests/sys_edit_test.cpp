// The simulated fields: Edit messages as SendMessageTimeoutW answers them, and keys
// delivered into Edit (CR LF) and RichEdit (CR) controls.
#include <gtest/gtest.h>

#include <string>

#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {
namespace {

using namespace std::chrono_literals;

class SysEdit : public ::testing::TestWithParam<const char16_t*> {
protected:
    SimDesktop d;
    Hwnd w = d.window(d.process("notepad.exe"), u"Notepad");
    Hwnd f = d.edit(w, GetParam());
    bool rich() const { return std::u16string(GetParam()).rfind(u"Edit", 0) != 0; }
};

TEST_P(SysEdit, MessagesReadAndReplaceTheText) {
    d.set_text(f, u"helo world", 4);
    EXPECT_EQ(edit().text_length(f), 10u);
    EXPECT_EQ(edit().selection(f), (EditSelection{4, 4}));
    EXPECT_EQ(edit().text(f, 11), u"helo world");
    EXPECT_EQ(edit().text(f, 5), u"helo");  // capacity counts the terminating zero
    EXPECT_EQ(edit().text(f, 0), u"");

    EXPECT_TRUE(edit().set_selection(f, 3, 3));
    EXPECT_TRUE(edit().replace_selection(f, u"l", true));
    EXPECT_EQ(d.text(f), u"hello world");
    EXPECT_EQ(edit().selection(f), (EditSelection{4, 4}));

    EXPECT_TRUE(edit().set_selection(f, 6, 100));  // clamped to the text
    EXPECT_EQ(edit().selection(f), (EditSelection{6, 11}));
    EXPECT_TRUE(edit().replace_selection(f, u"there\nnow", true));
    EXPECT_EQ(d.text(f), rich() ? u"hello there\rnow" : u"hello there\nnow");
    EXPECT_TRUE(edit().set_selection(f, static_cast<std::size_t>(-1), 0));  // deselects
    EXPECT_EQ(edit().selection(f)->start, edit().selection(f)->end);
    EXPECT_EQ(d.edit_messages(f), 14u);
}

TEST_P(SysEdit, AHungOrSlowWindowAnswersNothing) {
    d.set_text(f, u"abc");
    d.set_hung(f, true);
    EXPECT_FALSE(edit().text_length(f));
    EXPECT_FALSE(edit().selection(f));
    EXPECT_FALSE(edit().text(f, 10));
    EXPECT_FALSE(edit().set_selection(f, 0, 1));
    EXPECT_FALSE(edit().replace_selection(f, u"x", true));
    d.set_hung(f, false);
    d.set_reply_delay(f, 300ms);
    EXPECT_FALSE(edit().text_length(f));
    d.set_reply_delay(f, 2ms);
    EXPECT_EQ(edit().text_length(f), 3u);
    EXPECT_EQ(d.text(f), u"abc");
    EXPECT_FALSE(edit().text_length(0xBAD0));  // no such window
}

TEST_P(SysEdit, LongTextsWrapTheSelectionWords) {
    std::u16string big(70000, u'a');
    d.set_text(f, big);
    EXPECT_EQ(edit().text_length(f), 70000u);
    EXPECT_EQ(edit().selection(f), (EditSelection{70000 & 0xFFFF, 70000 & 0xFFFF}));
}

TEST_P(SysEdit, DeliveredKeysEditAsTheControlDoes) {
    d.focus(f);
    d.type("ab\ncd");
    ASSERT_TRUE(d.settle());
    const std::u16string brk = rich() ? u"\r" : u"\r\n";
    EXPECT_EQ(d.text(f), u"ab" + brk + u"cd");
    // Backspace over the line break takes it as one character; Left, Home, Delete.
    d.tap(0x08);
    d.tap(0x08);
    d.tap(0x08);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"ab");
    d.tap(0x25);
    d.type("X");
    d.tap(0x24);
    d.tap(0x2E);
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"Xb");
    EXPECT_EQ(d.caret(f), 0u);
    // A selection is replaced by what is typed; Ctrl+A selects everything.
    d.key_down(0xA2);
    d.tap('A');
    d.key_up(0xA2);
    d.type("z");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"z");
}

INSTANTIATE_TEST_SUITE_P(Classes, SysEdit, ::testing::Values(u"Edit", u"RichEdit20W", u"RichEditD2DPT"));

TEST(SysEditPlain, OtherWindowsAnswerAsDefWindowProc) {
    SimDesktop d;
    auto w = d.window(d.process("app.exe"), u"Title");
    auto c = d.control(w, u"Chrome_RenderWidgetHostHWND");
    EXPECT_EQ(edit().text_length(w), 5u);
    EXPECT_EQ(edit().text(w, 10), u"Title");
    EXPECT_EQ(edit().selection(c), (EditSelection{0, 0}));
    EXPECT_TRUE(edit().replace_selection(c, u"x", true));
}

TEST(SysEditPlain, SingleLineFieldsIgnoreEnterAndTab) {
    SimDesktop d;
    auto w = d.window(d.process("app.exe"), u"Dialog");
    auto f = d.edit(w, u"Edit", kWsChild | kWsVisible);
    d.focus(f);
    d.type("a\n\tb");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(d.text(f), u"ab");
}

}  // namespace
}  // namespace vl::sys
