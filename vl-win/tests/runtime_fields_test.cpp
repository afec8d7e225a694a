// The Platform's field operations on the simulated desktop without the runtime's
// threads: focus judgement and its skip codes, Edit-message text, the input batches,
// the layout chosen for a text, and the holds.
#include <gtest/gtest.h>

#include <thread>

#include "vl-win/src/engine_loop.h"
#include "vl-win/src/field_text.h"
#include "vl-win/src/focus.h"
#include "vl-win/src/injection.h"
#include "vl-win/src/runtime_platform.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win {
namespace {

using namespace std::chrono_literals;
using testing::log_codes;
using testing::TempDir;
using sys::KeyInput;

struct Fields : ::testing::Test {
    sys::SimDesktop d;
    TempDir dir;
    Runtime rt{EngineState{}};
    sys::Pid app = 0;
    sys::Hwnd w = 0, f = 0;

    void SetUp() override {
        rt.config.data_dir = dir.path();
        app = d.process("notepad.exe");
        w = d.window(app, u"Notepad");
        f = d.edit(w, u"Edit");
        d.focus(f);
    }
    std::vector<std::string> codes() { return log_codes(dir / "correction.log"); }
};

// ---- focus judgement

TEST_F(Fields, AnOrdinaryEditIsCorrectableAndPlainOnlyWhenAutomationSawIt) {
    {
        RuntimePlatform p(rt, rt.state.field);
        const FocusJudgement j = p.judge_focus();
        EXPECT_EQ(j.identity, field_identity(w, f));
        EXPECT_TRUE(j.ok);
        EXPECT_TRUE(j.plain);  // examined, nothing private
    }
    d.uia_view().set_available(false);
    rt.state.field = FocusedField{};
    RuntimePlatform p(rt, rt.state.field);
    const FocusJudgement j = p.judge_focus();
    EXPECT_TRUE(j.ok);
    EXPECT_FALSE(j.plain);  // no automation view: Unseen
    EXPECT_TRUE(codes().empty());
}

TEST_F(Fields, SkipCodesInTheirOrder) {
    struct Case {
        const char* name;
        const char* exe;
        const char16_t* top_class;
        std::uint32_t integrity;
        bool password;
        bool listed;
        const char* code;
    };
    const Case cases[] = {
        {"listed console", "cmd.exe", u"ConsoleWindowClass", sys::kIntegrityMedium, false, true, "skipped_app"},
        {"console", "cmd.exe", u"ConsoleWindowClass", sys::kIntegrityHigh, true, false, "skipped_console"},
        {"elevated", "admin.exe", u"W", sys::kIntegrityHigh, true, false, "skipped_elevated_window"},
        {"unreadable level", "odd.exe", u"W", 0, false, false, "skipped_elevated_window"},
        {"password", "app.exe", u"W", sys::kIntegrityMedium, true, false, "skipped_password_field"},
        {"lower level passes", "low.exe", u"W", sys::kIntegrityLow, false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sys::SimProcessOptions po;
        po.integrity = c.integrity;
        const sys::Pid pid = d.process(c.exe, po);
        const sys::Hwnd top = d.window(pid, u"T", {c.top_class});
        const sys::Hwnd field = d.edit(top, u"MyEditBox", sys::kWsChild | (c.password ? sys::kEsPassword : 0u));
        d.focus(field);
        rt.skip_apps = c.listed ? std::vector<std::string>{c.exe} : std::vector<std::string>{};
        std::filesystem::remove(dir / "correction.log");
        RuntimePlatform p(rt, rt.state.field);
        const FocusJudgement j = p.judge_focus();
        EXPECT_EQ(j.ok, c.code == nullptr);
        EXPECT_EQ(codes(), c.code ? std::vector<std::string>{c.code} : std::vector<std::string>{});
    }
}

TEST_F(Fields, AJudgementIsReusedForTwoSecondsAndDroppedByAReset) {
    d.freeze_clock(true);
    sys::SimProcessOptions po;
    po.integrity = sys::kIntegrityHigh;
    const sys::Hwnd top = d.window(d.process("admin.exe", po), u"T");
    d.focus(d.edit(top, u"Edit"));
    RuntimePlatform p(rt, rt.state.field);
    p.judge_focus();
    d.advance(1000ms);
    p.judge_focus();
    EXPECT_EQ(codes().size(), 1u);
    d.advance(1500ms);
    p.judge_focus();
    EXPECT_EQ(codes().size(), 2u);
    rt.state.field.identity.reset();  // what a Tab or a click does
    p.judge_focus();
    EXPECT_EQ(codes().size(), 3u);
}

TEST_F(Fields, AFocusOnTheTopWindowKeepsItsTrackedChild) {
    RuntimePlatform p(rt, rt.state.field);
    p.judge_focus();
    d.focus_within(w);
    EXPECT_EQ(p.focused_window(), (WindowPair{w, f}));
    d.destroy(f);
    EXPECT_EQ(p.focused_window(), (WindowPair{w, w}));
}

TEST_F(Fields, ProcessIdentity) {
    EXPECT_EQ(process_exe_name(app), "notepad.exe");
    EXPECT_EQ(process_exe_name(0), "");
    sys::SimProcessOptions po;
    po.parent = app;
    sys::Pid p = d.process("a.exe", po);
    for (int i = 0; i < 3; ++i) {
        po.parent = p;
        p = d.process("b.exe", po);
    }
    EXPECT_TRUE(is_descendant_process(p, app));  // the fourth generation
    po.parent = p;
    EXPECT_FALSE(is_descendant_process(d.process("c.exe", po), app));
    EXPECT_TRUE(is_descendant_process(app, app));
}

// ---- Edit messages

TEST_F(Fields, EditReplaceTouchesOnlyTheChangedMiddle) {
    d.set_text(f, u"say helo");
    EXPECT_TRUE(edit_replace_range(f, "helo", "hello").ok());
    EXPECT_EQ(d.text(f), u"say hello");
    EXPECT_EQ(d.caret(f), 9u);
    d.set_text(f, u"say helo");
    d.select(f, 0, 3);
    EXPECT_EQ(edit_replace_range(f, "helo", "hello").error, "selection");
    d.set_text(f, u"say helo");
    EXPECT_EQ(edit_replace_range(f, "halo", "hello").error, "mismatch");
    d.set_text(f, std::u16string(65535, u'a'));
    EXPECT_EQ(edit_replace_range(f, "a", "b").error, "large");
    EXPECT_FALSE(edit_read_before_caret(f, 5).has_value());
    d.set_hung(f, true);
    EXPECT_EQ(edit_replace_range(f, "a", "b").error, "unavailable");
}

TEST_F(Fields, RichEditLineBreaksCountAsOne) {
    const sys::Hwnd r = d.edit(w, u"RichEdit20W");
    d.set_text(r, u"one\rtwo");
    EXPECT_EQ(edit_read_before_caret(r, 5), "e\ntwo");
    EXPECT_TRUE(edit_replace_range(r, "one\ntwo", "one\ntoo").ok());
    EXPECT_EQ(d.text(r), u"one\rtoo");
    d.set_text(f, u"a\r\nb");
    EXPECT_EQ(edit_read_before_caret(f, 3), "a\nb");
}

TEST_F(Fields, VerifyingAnEditFieldNeverWaits) {
    RuntimePlatform p(rt, rt.state.field);
    p.judge_focus();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(uia_verify_sent_text(rt, rt.state.field, "nothing like it", 30));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5ms);
}

TEST_F(Fields, AFieldUnreadableTwiceIsTakenAsConfirmedAfterAShortPause) {
    const sys::Hwnd other = d.control(w, u"Chrome_RenderWidgetHostHWND");
    d.focus(other);
    RuntimePlatform p(rt, rt.state.field);
    p.judge_focus();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(uia_verify_sent_text(rt, rt.state.field, "x", 40));  // 10 ms, then min(20, 100) + 20 ms
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 50ms);
}

// ---- input batches and layouts

TEST(Batches, TheTextAsKeys) {
    const std::uint64_t own = sys::kOwnInputMarker;
    const std::uint32_t U = sys::kKeyUnicode, Up = sys::kKeyUp;
    EXPECT_EQ(type_text_batch(2, "ab", false),
              (std::vector<KeyInput>{{8, 0x0E, 0, 0, own}, {8, 0x0E, Up, 0, own}, {8, 0x0E, 0, 0, own},
                                     {8, 0x0E, Up, 0, own}, {0, 'a', U, 0, own}, {0, 'a', U | Up, 0, own},
                                     {0, 'b', U, 0, own}, {0, 'b', U | Up, 0, own}}));
    EXPECT_EQ(type_text_batch(0, "a\r\nb", false).size(), 6u);
    EXPECT_TRUE(type_text_batch(0, "\r", false).empty());
    EXPECT_EQ(type_text_batch(0, "\xF0\x9F\x98\x80", false),
              (std::vector<KeyInput>{{0, 0xD83D, U, 0, own}, {0, 0xD83D, U | Up, 0, own},
                                     {0, 0xDE00, U, 0, own}, {0, 0xDE00, U | Up, 0, own}}));
}

TEST(Batches, ShiftEnterAndCtrlShortcutsAroundTheUsersModifiers) {
    sys::SimDesktop d;
    const std::uint64_t own = sys::kOwnInputMarker;
    const std::uint32_t Up = sys::kKeyUp;
    EXPECT_EQ(type_text_batch(0, "\xE2\x80\xA8", false),
              (std::vector<KeyInput>{{16, 0x2A, 0, 0, own}, {13, 0x1C, 0, 0, own}, {13, 0x1C, Up, 0, own},
                                     {16, 0x2A, Up, 0, own}}));
    d.key_down(0xA5, true);
    d.key_down(0xA0);
    d.settle();
    EXPECT_TRUE(send_ctrl_key('C'));
    const auto sends = d.sends();
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].inputs,
              (std::vector<KeyInput>{{0xE8, 0, 0, 0, own}, {0xE8, 0, Up, 0, own}, {0xA5, 0, Up, 0, own},
                                     {0xA0, 0, Up, 0, own}, {17, 0x1D, 0, 0, own}, {'C', 0x2E, 0, 0, own},
                                     {'C', 0x2E, Up, 0, own}, {17, 0x1D, Up, 0, own}}));
}

TEST(Layouts, ByTheLettersOfTheText) {
    EXPECT_EQ(layout_id_for("привет"), u"00000419");
    EXPECT_EQ(layout_id_for("hello"), u"00000409");
    EXPECT_EQ(layout_id_for(""), u"00000409");
    EXPECT_EQ(layout_id_for("h\xD0\x81llo"), u"00000419");  // Ё among Latin letters
}

TEST(Layouts, TheInstalledLayoutOfTheLanguageIsPreferred) {
    sys::SimDesktop d;
    constexpr sys::Hkl kUk = 0x08090809, kRuVariant = 0x04190419 | (sys::Hkl{0xF} << 28);
    const sys::Hwnd w = d.window(d.process("a.exe"), u"A");
    d.set_installed_layouts({kUk, kRuVariant});
    d.layout(w, sys::kUs);
    EXPECT_EQ(layout_for_text("hello", w), sys::kUs);  // the window's own, it matches
    EXPECT_EQ(layout_for_text("привет", w), kRuVariant);
    d.set_installed_layouts({kUk});
    EXPECT_EQ(layout_for_text("привет", w), sys::kRu);  // none installed: loaded
    ASSERT_EQ(d.layout_loads().size(), 1u);
    EXPECT_EQ(d.layout_loads()[0].klid, u"00000419");
    switch_layout_for("hello", w, w);
    EXPECT_EQ(d.posts().size(), 1u);  // the control is the window: one message
}

// ---- holds and the hook's verdicts the engine thread relies on

TEST_F(Fields, AHoldBegunWhileTheHookStillDecidesMarksTheTextTypedAhead) {
    rt.pacing.hook_settle = 5ms;
    rt.hook_busy = 1;
    RuntimePlatform p(rt, rt.state.field);
    rt.queue = {InputEvent::Char{'a'}};
    EXPECT_EQ(p.typed_ahead(), "a\x01");
}

TEST_F(Fields, APacketHalfIsReplayedAsItsUnit) {
    const std::vector<HeldKey> keys{{"", sys::kVkPacket, 0xD83D, false, HeldKey::tap}};
    const std::uint64_t r = sys::kReplayMarker;
    EXPECT_EQ(replay_records(keys), (std::vector<KeyInput>{{0, 0xD83D, sys::kKeyUnicode, 0, r},
                                                           {0, 0xD83D, sys::kKeyUnicode | sys::kKeyUp, 0, r}}));
}

TEST_F(Fields, TheHeldKeysDiagnosticShowsOnlyAPlainFieldsText) {
    rt.diagnostics = true;
    d.set_text(f, u"my secret");
    d.uia_view().set_available(false);
    RuntimePlatform p(rt, rt.state.field);
    p.judge_focus();  // Unseen: not plain
    EXPECT_TRUE(p.release_held_key(10));
    const std::string log = testing::read_text(dir / "diagnostics.log");
    EXPECT_EQ(log.find("secret"), std::string::npos);
    rt.state.field.plain = true;
    p.release_held_key(10);
    EXPECT_NE(testing::read_text(dir / "diagnostics.log").find("Enter: в поле «my secret"), std::string::npos);
}

}  // namespace
}  // namespace vl::win
