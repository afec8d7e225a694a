#include <gtest/gtest.h>

#include <functional>

#include "vl-win/src/process_tree.h"
#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_text.h"

namespace vl::win {
namespace {

using sys::SimElementId;
using sys::SimElementProps;
using sys::SimUiaFailure;

// What one read gives: the text, or "!" and the failure text.
std::string read_or_failure(sys::Pid pid, std::size_t n) {
    auto session = sys::uia().open(kUiaTimeoutMs);
    if (!session.ok()) return "!open";
    auto found = uia_focused_element(*session.value(), pid);
    if (!found) return "!focus";
    UiaText r = uia_text_before_caret(*session.value(), found->element, n);
    return r.ok ? r.text : "!" + r.text;
}

struct UiaFixture {
    sys::SimDesktop d;
    sys::Pid app = d.process("app.exe");
    sys::SimUiaView& v = d.uia_view();

    // A window with one browser-like field whose focused element sits under `wrappers`
    // elements without a pattern; the pattern (TextPattern2 unless `two` is false) is on
    // the element `pattern_step` steps up from the focused one (−1: none).
    struct Tree {
        sys::Hwnd field = 0;
        std::vector<SimElementId> chain;  // chain[0] the focused element, then its parents
    };
    Tree tree(int pattern_step, bool two = true, std::u16string prefix = {}) {
        Tree t;
        const sys::Hwnd w = d.window(app, u"Окно");
        t.field = d.browser_field(w);
        SimElementId parent = v.of_window(t.field);
        std::vector<SimElementId> down;
        for (int i = 0; i < 4; ++i) {
            SimElementProps s;
            s.control_type = i == 3 ? sys::kUiaEditControlType : sys::kUiaGroupControlType;
            s.name = i == 3 ? u"Поле" : u"";
            s.text = t.field;
            parent = v.add(parent, s);
            down.push_back(parent);
        }
        t.chain.assign(down.rbegin(), down.rend());
        if (pattern_step >= 0)
            v.change(t.chain[static_cast<std::size_t>(pattern_step)], [&](SimElementProps& s) {
                (two ? s.pattern2 : s.pattern) = true;
                s.prefix = prefix;
            });
        v.focus(t.chain[0]);
        d.focus(t.field);
        return t;
    }
};

struct UiaTextTest : UiaFixture, ::testing::Test {};

TEST(UiaText, FailureTextsNameTheirStep) {
    struct Case {
        const char* name;
        std::function<void(UiaFixture&, UiaFixture::Tree&)> arrange;  // after the tree
        int pattern_step;
        bool two;
        std::string expected;
    };
    const auto fail = [](const char* call, std::uint32_t after = 0, std::uint32_t code = sys::kEFail) {
        return [=](UiaFixture& t, UiaFixture::Tree&) { t.v.fail(call, SimUiaFailure{after, 1, code}); };
    };
    const std::vector<Case> cases = {
        {"pattern only on the grandparent", fail("Clone"), 2, true, "!TextPattern2, шаг 2: курсор не копируется"},
        {"no pattern on the field and its three parents", {}, -1, true,
         "!ни поле, ни три его родителя не отдают текст (нет TextPattern)"},
        {"no walker", [](UiaFixture& t, UiaFixture::Tree&) { t.v.set_walker_available(false); }, 0, true,
         "!нет обходчика дерева"},
        {"two selection ranges",
         [](UiaFixture& t, UiaFixture::Tree& tr) { t.v.change(tr.chain[0], [](SimElementProps& s) { s.selections = 2; }); }, 0,
         false, "!TextPattern, выделений 2 (шаг 0)"},
        {"no selection range",
         [](UiaFixture& t, UiaFixture::Tree& tr) { t.v.change(tr.chain[1], [](SimElementProps& s) { s.selections = 0; }); }, 1,
         false, "!TextPattern, выделений 0 (шаг 1)"},
        {"selection call fails", fail("GetSelection"), 0, false,
         "!TextPattern без выделения: Unspecified error (0x80004005) (шаг 0)"},
        {"selection call gives no array", fail("GetSelection", 0, 0), 3, false,
         "!TextPattern без выделения: 0x00000000 (шаг 3)"},
        {"selection range not handed out", fail("GetElement"), 0, false,
         "!TextPattern: выделение не отдано: Unspecified error (0x80004005)"},
        {"a selection, not a caret", [](UiaFixture& t, UiaFixture::Tree& tr) { t.d.select(tr.field, 0, 3); }, 0, false,
         "!TextPattern, шаг 0: выделение, а не курсор"},
        {"caret ends not comparable", fail("CompareEndpoints"), 0, true,
         "!TextPattern2, шаг 0: границы курсора не сравниваются"},
        {"caret and field start not comparable", fail("CompareEndpoints", 1), 0, true,
         "!TextPattern2, шаг 0: курсор и поле не сравниваются"},
        {"caret and field end not comparable", fail("CompareEndpoints", 2), 0, true,
         "!TextPattern2, шаг 0: курсор и конец поля не сравниваются"},
        {"caret outside the field",
         [](UiaFixture& t, UiaFixture::Tree& tr) {
             t.v.change(tr.chain[1], [](SimElementProps& s) {
                 s.prefix = u"Заголовок ";
                 s.caret_at = 2;
             });
         },
         1, true, "!TextPattern2, шаг 1: курсор вне поля"},
        {"read start not moved back", fail("MoveEndpointByUnit"), 0, true,
         "!TextPattern2, шаг 0: начало чтения не сдвинулось назад"},
        {"read start and field not comparable", fail("CompareEndpoints", 3), 0, true,
         "!TextPattern2, шаг 0: начало чтения и поле не сравниваются"},
        {"read start not put on the field start",
         [](UiaFixture& t, UiaFixture::Tree& tr) {
             t.v.change(tr.chain[2], [](SimElementProps& s) { s.prefix = u"Страница: "; });
             t.v.fail("MoveEndpointByRange");
         },
         2, true, "!TextPattern2, шаг 2: начало чтения не встало на начало поля"},
        {"field text not handed out", fail("GetText"), 0, true, "!TextPattern2, шаг 0: текст поля не отдан"},
        {"no field range: start not moved back",
         [](UiaFixture& t, UiaFixture::Tree& tr) {
             t.v.change(tr.chain[0], [](SimElementProps& s) { s.range_from_child = s.document_range = false; });
             t.v.fail("MoveEndpointByUnit");
         },
         0, true, "!TextPattern2, шаг 0: начало не сдвинулось назад"},
        {"no field range: text not handed out",
         [](UiaFixture& t, UiaFixture::Tree& tr) {
             t.v.change(tr.chain[0], [](SimElementProps& s) { s.range_from_child = s.document_range = false; });
             t.v.fail("GetText");
         },
         0, false, "!TextPattern, шаг 0: текст не отдан"},
        {"no caret range: TextPattern of the same element", fail("GetCaretRange"), 0, true, "привет"},
        {"RangeFromChild fails: the document range", fail("RangeFromChild"), 1, true, "привет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiaFixture t;  // each case on its own desktop
        UiaFixture::Tree tr = t.tree(c.pattern_step, c.two);
        t.d.set_text(tr.field, u"привет");
        if (c.arrange) c.arrange(t, tr);
        EXPECT_EQ(read_or_failure(t.app, 40), c.expected);
    }
}

TEST_F(UiaTextTest, TextsBeforeTheCaretInCodePoints) {
    Tree t = tree(0, true, u"Шапка\r\n");
    struct Case {
        std::u16string text;
        std::size_t caret;
        std::size_t n;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {u"ab\U0001F600cd", std::u16string::npos, 3, "\U0001F600cd"},
        {u"ab\U0001F600cd", std::u16string::npos, 40, "ab\U0001F600cd"},
        {u"ab\U0001F600cd", 4, 2, "b\U0001F600"},
        {u"начало", 0, 40, ""},  // a caret at the field's start: empty, not a failure
        {u"один\r\nдва\rтри\vчетыре\u00A0пять", std::u16string::npos, 40, "один\nдва\nтри\nчетыре пять"},
    };
    for (const Case& c : cases) {
        d.set_text(t.field, c.text, c.caret);
        EXPECT_EQ(read_or_failure(app, c.n), c.expected) << c.n;
    }
    // A provider counting UTF-16 units gives too little at first: the second read goes
    // twice as far.
    v.change(t.chain[0], [](SimElementProps& s) { s.utf16_unit = true; });
    std::u16string emoji;
    for (int i = 0; i < 40; ++i) emoji += u"\U0001F600";
    d.set_text(t.field, u"x" + emoji);
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "\U0001F600";
    EXPECT_EQ(read_or_failure(app, 40), forty);
    v.fail("GetText", SimUiaFailure{1});
    EXPECT_EQ(read_or_failure(app, 40), "!TextPattern2, шаг 0: текст поля не отдан со второго раза");
}

TEST(CleanFieldText, LineBreaksAndSpaces) {
    EXPECT_EQ(clean_field_text("a\r\nb\rc\vd\xC2\xA0" "e\n\r\n"), "a\nb\nc\nd e\n\n");
    EXPECT_EQ(clean_field_text("\r\r\n"), "\n\n");
    EXPECT_EQ(clean_field_text("без изменений"), "без изменений");
}

TEST_F(UiaTextTest, EmbeddedBrowserFallbackAndDescriptions) {
    sys::SimUiaField f = sys::sim_embedded_browser(d, app);
    d.set_text(f.field, u"Комментарий к заказу");
    EXPECT_EQ(uia_read_before_caret(app, 6), "заказу");
    EXPECT_EQ(v.last_timeout(), kUiaTimeoutMs);
    EXPECT_EQ(uia_focused_text(app),
              "внутри встроенного браузера: webview-host.exe (тип поле ввода, «Комментарий») — сейчас читается");
    EXPECT_EQ(v.last_timeout(), 0u);  // the description leaves the default time-outs

    // A long name is cut to its first 40 characters; a failure is named in the line.
    v.change(f.text_box, [](SimElementProps& s) { s.name = u"Очень длинное название поля для комментария к заказу"; });
    v.fail("Clone");
    EXPECT_EQ(uia_focused_text(app),
              "внутри встроенного браузера: webview-host.exe (тип поле ввода, «Очень длинное название поля для "
              "коммента») — TextPattern2, шаг 0: курсор не копируется");

    // The document in a process outside the tree: the focused pane stays.
    const sys::Pid stranger = d.process("stranger.exe");
    v.change(f.document, [&](SimElementProps& s) { s.process = stranger; });
    EXPECT_EQ(uia_focused_text(app),
              "фокус: app.exe (тип панель, «») — ни поле, ни три его родителя не отдают текст (нет TextPattern)");
    EXPECT_EQ(uia_read_before_caret(app, 7), std::nullopt);
}

TEST_F(UiaTextTest, ForeignProcessUnavailableAndNoFocus) {
    Tree t = tree(0);
    d.set_text(t.field, u"текст");
    const sys::Pid other = d.process("other.exe");
    EXPECT_EQ(uia_read_before_caret(other, 10), std::nullopt);
    EXPECT_EQ(uia_focused_text(other), "фокус у app.exe — не процесс этой программы и не её потомок");
    // A child of the expected process counts as its own.
    const sys::Pid child = d.process("renderer.exe", sys::SimProcessOptions{other});
    v.change(t.chain[0], [&](SimElementProps& s) { s.process = child; });
    EXPECT_EQ(uia_read_before_caret(other, 10), "текст");

    v.fail("GetFocusedElement", SimUiaFailure{0, 2});
    EXPECT_EQ(uia_focused_text(other), "UI Automation не назвала поле с фокусом");
    d.focus(0);
    EXPECT_EQ(uia_focused_text(other), "UI Automation не назвала поле с фокусом");
    v.set_available(false);
    EXPECT_EQ(uia_focused_text(other), "UI Automation недоступна");
    EXPECT_EQ(uia_read_before_caret(other, 10), std::nullopt);
}

TEST_F(UiaTextTest, ALongDocumentIsReadOnlyBeforeTheCaret) {
    sys::SimUiaField f = sys::sim_document(d, app);
    std::u16string text(1 << 20, u'а');
    for (std::size_t i = 0; i < text.size(); i += 64) text[i] = u'\r';
    text += u"конец фразы, которую пишут сейчас, и ещё";
    d.set_text(f.field, text);
    v.reset_counts();
    const auto got = uia_read_before_caret(app, 40);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "конец фразы, которую пишут сейчас, и ещё");
    EXPECT_LE(v.chars_read(), 48u);
    EXPECT_GE(v.chars_read(), 40u);
    // Near the start of the field the read stops at the start.
    d.set_text(f.field, u"ab", 2);
    EXPECT_EQ(uia_read_before_caret(app, 40), "ab");
}

TEST_F(UiaTextTest, KeysMoveTheRangesAndSlowCallsTimeOut) {
    sys::SimUiaField f = sys::sim_browser(d, app);
    d.layout(f.window, sys::kUs);
    d.type("ghbdtn\b");
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(uia_read_before_caret(app, 40), "ghbdt");
    d.tap(0x25);  // Left
    ASSERT_TRUE(d.settle());
    EXPECT_EQ(uia_read_before_caret(app, 2), "bd");
    // A provider slower than the 400 ms transaction time-out: the read gives up.
    v.set_latency(std::chrono::milliseconds(kUiaTimeoutMs));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(uia_read_before_caret(app, 40), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(ProcessTree, DescendantsUpToTheFourthGeneration) {
    sys::SimDesktop d;
    const sys::Pid root = d.process("root.exe");
    std::vector<sys::Pid> line{root};
    for (int i = 0; i < 5; ++i) line.push_back(d.process("gen.exe", sys::SimProcessOptions{line.back()}));
    EXPECT_TRUE(is_descendant_process(root, root));
    EXPECT_TRUE(is_descendant_process(line[1], root));
    EXPECT_TRUE(is_descendant_process(line[4], root));
    EXPECT_FALSE(is_descendant_process(line[5], root));
    EXPECT_FALSE(is_descendant_process(root, line[1]));
    EXPECT_EQ(process_exe_name(line[2]), "gen.exe");
    EXPECT_EQ(process_exe_name(0), "");
    EXPECT_EQ(process_exe_name(999999), "");
}

}  // namespace
}  // namespace vl::win
