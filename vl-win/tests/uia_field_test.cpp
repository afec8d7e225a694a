#include <gtest/gtest.h>

#include <algorithm>

#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/src/utf16.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using sys::SimElementProps;
using sys::SimUiaFailure;
using testing::log_codes;
using testing::TempDir;
using Clock = std::chrono::steady_clock;

// Backspaces, then each UTF-16 unit as a Unicode key (U+2028 as Enter), marked as the
// runtime's own input.
std::vector<sys::KeyInput> test_batch(std::size_t backspaces, std::string_view text) {
    std::vector<sys::KeyInput> out;
    auto key = [&](std::uint16_t vk, std::uint16_t scan, std::uint32_t flags) {
        out.push_back(sys::KeyInput{vk, scan, flags, 0, sys::kOwnInputMarker});
        out.push_back(sys::KeyInput{vk, scan, flags | sys::kKeyUp, 0, sys::kOwnInputMarker});
    };
    for (std::size_t i = 0; i < backspaces; ++i) key(0x08, 0x0E, 0);
    for (char16_t c : utf16_units(text)) {
        if (c == u'\u2028') key(0x0D, 0x1C, 0);
        else key(0, c, sys::kKeyUnicode);
    }
    return out;
}

struct UiaFieldTest : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    std::shared_ptr<Runtime> rt;
    sys::Pid app = d.process("browser.exe");
    sys::SimUiaField b;
    FocusedField field;
    KeyReplaceCalls calls;

    void SetUp() override {
        // A runtime without its threads and hooks: a hold begun by a replacement holds
        // no key the test types next.
        rt = std::make_shared<Runtime>(EngineState{});
        rt->config.data_dir = dir.path();
        rt->diagnostics = true;
        b = sys::sim_browser(d, app);
        field.identity = "x";
        field.ok = field.plain = true;
        field.top_window = b.window;
        field.control = b.field;
        calls.focused_window = [this] { return WindowPair{b.window, b.field}; };
        calls.type_text_batch = test_batch;
    }

    ReplaceResult replace(std::string_view before, std::string_view removed, std::string_view inserted) {
        return replace_before_caret_by_keys(*rt, field, before, removed, inserted, calls);
    }
    std::vector<std::string> corrections() { return log_codes(dir / "correction.log"); }
    std::size_t count(std::string_view code) {
        const auto lines = corrections();
        return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), code));
    }
};

TEST_F(UiaFieldTest, ReplacedByKeysAndConfirmed) {
    d.set_text(b.field, u"Скажи ghbdtn ");
    const ReplaceResult r = replace("Скажи ghbdtn ", "ghbdtn ", "привет ");
    EXPECT_EQ(r.code(), "keys");
    EXPECT_EQ(d.text(b.field), u"Скажи привет ");
    // A line break goes in as a break and comes back as LF.
    EXPECT_EQ(replace("привет ", "привет ", "привет\nмир").code(), "keys");
    EXPECT_EQ(d.text(b.field), u"Скажи привет\nмир");
    EXPECT_EQ(uia_field_read_before_caret(b.window, 3), "мир");
}

TEST_F(UiaFieldTest, KeysThatNeverArriveAreNotConfirmed) {
    d.set_text(b.field, u"ghbdtn ");
    d.set_hung(b.field, true);  // the keys are dropped on the way, the field still answers
    const auto start = Clock::now();
    EXPECT_EQ(replace("ghbdtn ", "ghbdtn ", "привет ").code(), "unconfirmed");
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 600ms);
    EXPECT_LT(took, 2500ms);  // well before the budget
    EXPECT_EQ(d.text(b.field), u"ghbdtn ");
    EXPECT_EQ(count("send_unconfirmed"), 1u);
    const std::string diag = testing::read_text(dir / "diagnostics.log");
    EXPECT_NE(diag.find("замена не видна в поле ("), std::string::npos);
    EXPECT_NE(diag.find("ждали «…привет », в поле «…ghbdtn »"), std::string::npos) << diag;
}

TEST_F(UiaFieldTest, AFieldUnreadableTwiceCountsAsConfirmed) {
    d.set_text(b.field, u"старый");
    d.uia_view().fail("GetText", SimUiaFailure{0, 2});
    const auto start = Clock::now();
    EXPECT_TRUE(uia_verify_sent_text(*rt, field, "новый", 40));
    EXPECT_GE(Clock::now() - start, 40ms);  // min(40 / 2, 100) + 20
    EXPECT_EQ(count("send_unconfirmed"), 0u);
    // An Edit control is taken as confirmed without a read.
    const sys::Hwnd w = d.window(app, u"Окно");
    FocusedField edit = field;
    edit.control = d.edit(w, u"Edit");
    d.uia_view().reset_counts();
    EXPECT_TRUE(uia_verify_sent_text(*rt, edit, "что угодно", 10));
    EXPECT_EQ(d.uia_view().calls(), 0u);
}

TEST_F(UiaFieldTest, ReplaceCodes) {
    d.set_text(b.field, u"один два");
    EXPECT_EQ(replace("один три", "три", "два").code(), "mismatch");

    // Unreadable: only a field examined as plain goes on, and never with a line break.
    d.uia_view().fail("GetText", SimUiaFailure{0, 4});
    FocusedField unexamined = field;
    unexamined.plain = false;
    EXPECT_EQ(replace_before_caret_by_keys(*rt, unexamined, "два", "два", "три", calls).code(), "unverified");
    d.uia_view().fail("GetText", SimUiaFailure{0, 4});
    EXPECT_EQ(replace("один\u2028два", "два", "три").code(), "unverified");
    d.uia_view().fail("GetText", SimUiaFailure{0, 4});
    EXPECT_EQ(replace("два", "два", "три").code(), "keys");
    EXPECT_EQ(d.text(b.field), u"один три");

    calls.focused_window = [] { return WindowPair{1, 2}; };
    EXPECT_EQ(replace("три", "три", "два").code(), "field");
    EXPECT_EQ(d.text(b.field), u"один три");
}

TEST_F(UiaFieldTest, ModifiersHeld) {
    d.set_text(b.field, u"слово");
    d.key_down(0xA4);  // left Alt
    d.settle();
    auto start = Clock::now();
    EXPECT_EQ(replace("слово", "слово", "Слово").code(), "modifiers");
    EXPECT_LT(Clock::now() - start, 500ms);
    d.key_up(0xA4);
    d.key_down(0xA2);  // left Ctrl, past 1.5 s
    d.settle();
    start = Clock::now();
    EXPECT_EQ(replace("слово", "слово", "Слово").code(), "modifiers");
    EXPECT_GE(Clock::now() - start, 1500ms);
    EXPECT_EQ(d.text(b.field), u"слово");
    // Ctrl let go in time: the replacement goes on.
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        d.key_up(0xA2);
    });
    EXPECT_EQ(replace("слово", "слово", "Слово").code(), "keys");
    release.join();
    EXPECT_EQ(d.text(b.field), u"Слово");
}

TEST_F(UiaFieldTest, ProofreadFieldModeLogsOncePerApplication) {
    d.set_text(b.field, u"текст");
    EXPECT_TRUE(uia_proofread_field_mode(*rt, field));

    // Unreadable but examined as plain: typing only, said once.
    d.uia_view().change(b.element, [](SimElementProps& s) { s.pattern2 = false; });
    d.uia_view().change(b.document, [](SimElementProps& s) { s.pattern2 = false; });
    EXPECT_TRUE(uia_proofread_field_mode(*rt, field));
    EXPECT_TRUE(uia_proofread_field_mode(*rt, field));
    EXPECT_EQ(count("pro_by_typing"), 1u);
    const std::string diag = testing::read_text(dir / "diagnostics.log");
    EXPECT_NE(diag.find("pro правит по набору в browser.exe: текст поля не читается — фокус: browser.exe (тип "
                        "поле ввода, «Сообщение») — ни поле, ни три его родителя не отдают текст (нет TextPattern)"),
              std::string::npos)
        << diag;

    FocusedField unexamined = field;
    unexamined.plain = false;
    EXPECT_FALSE(uia_proofread_field_mode(*rt, unexamined));
    EXPECT_FALSE(uia_proofread_field_mode(*rt, unexamined));
    FocusedField refused = field;
    refused.ok = false;
    EXPECT_FALSE(uia_proofread_field_mode(*rt, refused));
    EXPECT_FALSE(uia_proofread_field_mode(*rt, refused));
    EXPECT_EQ(count("pro_off_unverified"), 1u);
    EXPECT_EQ(count("pro_off_field"), 1u);
    FocusedField none;
    EXPECT_FALSE(uia_proofread_field_mode(*rt, none));

    // A RichEdit control answers through its messages, without UI Automation.
    const sys::Hwnd w = d.window(app, u"Окно");
    FocusedField rich = field;
    rich.control = d.edit(w, u"RICHEDIT50W");
    d.uia_view().reset_counts();
    EXPECT_TRUE(uia_proofread_field_mode(*rt, rich));
    EXPECT_EQ(d.uia_view().calls(), 0u);
}

}  // namespace
}  // namespace vl::win
