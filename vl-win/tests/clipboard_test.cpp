// The clipboard operations over the simulated clipboard: snapshots in enumeration order
// without the formats that are not memory blocks, the text's decoding, the program's own
// owner window, and another program keeping the clipboard open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vl-win/src/clipboard.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using sys::SimDesktop;

// Puts the formats on the clipboard as another program would.
void put(const std::vector<std::pair<std::uint32_t, std::string>>& formats) {
    std::thread([&] {
        sys::Clipboard& c = sys::clipboard();
        ASSERT_TRUE(c.open(0x4242).ok());
        ASSERT_TRUE(c.empty().ok());
        for (const auto& [format, bytes] : formats) ASSERT_TRUE(c.set_data(format, bytes).ok());
        ASSERT_TRUE(c.close().ok());
    }).join();
}

std::string le16(std::u16string_view units) {
    std::string out;
    for (char16_t u : units) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

TEST(Clipboard, EmptyGivesAnEmptySnapshotWhichRestoresNothing) {
    SimDesktop d;
    EXPECT_TRUE(clipboard_snapshot().empty());
    EXPECT_FALSE(clipboard_text());
    const auto seq = sys::clipboard().sequence_number();
    d.hold_clipboard(1s);  // restoring nothing does not even try to open it
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(clipboard_restore({}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    EXPECT_EQ(d.clipboard_open_failures(), 0u);
    EXPECT_EQ(sys::clipboard().sequence_number(), seq);
}

TEST(Clipboard, SnapshotKeepsTheOrderSkipsHandlesAndRestoresUnderTheProgramsOwnWindow) {
    SimDesktop d;
    const std::string text = le16(u"hi\0");
    put({{13, text}, {2, "bitmap"}, {0xC0AB, "{\\rtf1 hi}"}, {3, "pict"}, {9, "pal"}, {14, "emf"},
         {128, "own"}, {130, "dsp"}, {131, "dspp"}, {142, "dspe"}, {1, "hi"}});
    const ClipboardSnapshot snap = clipboard_snapshot();
    EXPECT_EQ(snap, (ClipboardSnapshot{{13, text}, {0xC0AB, "{\\rtf1 hi}"}, {1, "hi"}}));

    ASSERT_TRUE(set_clipboard_text("other"));
    EXPECT_EQ(clipboard_text(), "other");
    ASSERT_TRUE(clipboard_restore(snap));
    EXPECT_EQ(clipboard_snapshot(), snap);
    EXPECT_NE(d.clipboard_window(), 0u);
    EXPECT_EQ(d.clipboard_owner(), d.clipboard_window());
}

TEST(Clipboard, TextDecoding) {
    struct Case {
        const char* name;
        std::string data;
        std::optional<std::string> text;
    } cases[] = {
        {"ended by a 0 unit", le16(u"привет\0rest"), "привет"},
        {"without a 0 unit, all units", le16(u"abc"), "abc"},
        {"one byte", std::string("a", 1), ""},
        {"an odd last byte dropped", le16(u"ab") + "c", "ab"},
        {"an unpaired surrogate", le16(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a\xEF\xBF\xBD" "b"},
        {"a pair", le16(u"\U0001F600"), "\xF0\x9F\x98\x80"},
    };
    SimDesktop d;
    for (const Case& c : cases) {
        put({{13, c.data}});
        EXPECT_EQ(clipboard_text(), c.text) << c.name;
    }
    put({{1, "ansi only"}});
    EXPECT_FALSE(clipboard_text());
}

TEST(Clipboard, SetTextPutsUnitsAndOneZero) {
    SimDesktop d;
    ASSERT_TRUE(set_clipboard_text(""));
    EXPECT_EQ(clipboard_snapshot(), (ClipboardSnapshot{{13, std::string(2, '\0')}}));
    ASSERT_TRUE(set_clipboard_text("ёж 😀"));
    EXPECT_EQ(clipboard_snapshot(), (ClipboardSnapshot{{13, le16(u"ёж \U0001F600") + std::string(2, '\0')}}));
    EXPECT_EQ(clipboard_text(), "ёж 😀");
}

TEST(Clipboard, WithoutItsOwnWindowTheProgramCannotPutData) {
    // The documented behaviour the owner window is there for: emptied while opened
    // without a window, the clipboard takes no data.
    SimDesktop d;
    d.fail_clipboard_window(true);
    EXPECT_FALSE(set_clipboard_text("x"));
    put({{13, le16(u"kept")}});
    EXPECT_EQ(clipboard_text(), "kept");
    EXPECT_FALSE(clipboard_restore({{13, le16(u"y")}}));
}

TEST(Clipboard, HeldOpenByAnotherProgram) {
    SimDesktop d;
    put({{13, le16(u"t")}});
    // Held throughout: every operation gives up after its 25th attempt (the hold outlasts
    // the attempts however late a loaded machine wakes them).
    const std::pair<const char*, std::function<bool()>> ops[] = {
        {"snapshot", [] { return !clipboard_snapshot().empty(); }},
        {"text", [] { return clipboard_text().has_value(); }},
        {"restore", [] { return clipboard_restore({{13, std::string(2, '\0')}}); }},
        {"set", [] { return set_clipboard_text("x"); }},
    };
    for (const auto& [name, op] : ops) {
        d.hold_clipboard(60s);
        const std::uint32_t before = d.clipboard_open_failures();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(op()) << name;
        EXPECT_EQ(d.clipboard_open_failures() - before, 25u) << name;
        EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms) << name;
        d.hold_clipboard(0ms);  // the other program lets go
    }
    // A shorter hold is waited out.
    d.hold_clipboard(80ms);
    EXPECT_TRUE(set_clipboard_text("late"));
    EXPECT_EQ(clipboard_text(), "late");
}

}  // namespace
}  // namespace vl::win
