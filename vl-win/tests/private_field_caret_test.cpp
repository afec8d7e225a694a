#include <gtest/gtest.h>

#include <cmath>

#include "vl-win/src/caret.h"
#include "vl-win/src/private_field.h"
#include "vl-win/src/sys/sim/sim_uia.h"
#include "vl-win/src/uia_text.h"

namespace vl::win {
namespace {

using sys::SimElementProps;

TEST(PrivateField, NamesAndIds) {
    struct Case {
        std::u16string name;
        std::u16string id;
        bool name_fails = false;
        bool id_fails = false;
        FieldPrivacy expected = FieldPrivacy::Plain;
    };
    const std::vector<Case> cases = {
        {u"Пароль", u"", false, false, FieldPrivacy::Private},           // begins with "парол" once lowered
        {u"", u"passwordBox", false, false, FieldPrivacy::Plain},          // English words match only whole
        {u"password:", u"", false, false, FieldPrivacy::Plain},            // the colon stays part of the word
        {u"Enter PASSWORD", u"", false, false, FieldPrivacy::Private},
        {u"Your Card Number", u"", false, false, FieldPrivacy::Private},
        {u"Номер карты получателя", u"", false, false, FieldPrivacy::Private},
        {u"Код из SMS", u"", false, false, FieldPrivacy::Private},
        {u"ЛОГИНЫ", u"", false, false, FieldPrivacy::Private},
        {u"Пин-код", u"", false, false, FieldPrivacy::Private},
        {u"e-mail\u00A0адрес", u"", false, false, FieldPrivacy::Private},  // a no-break space splits words
        {u"one-time code", u"", false, false, FieldPrivacy::Private},
        {u"Сообщение", u"message", false, false, FieldPrivacy::Plain},
        {u"Spin", u"", false, false, FieldPrivacy::Plain},
        {u"user", u"name", false, false, FieldPrivacy::Private},          // name and id joined by a blank
        {u"user", u"name", true, false, FieldPrivacy::Plain},             // an unreadable name leaves no blank
        {u"", u"", true, true, FieldPrivacy::Plain},
        {u"Поиск", u"otp", false, false, FieldPrivacy::Private},
    };
    for (const Case& c : cases) {
        sys::SimDesktop d;
        const sys::Pid app = d.process("app.exe");
        sys::SimUiaField f = sys::sim_browser(d, app);
        d.uia_view().change(f.element, [&](SimElementProps& s) {
            s.name = c.name;
            s.automation_id = c.id;
            s.name_fails = c.name_fails;
            s.automation_id_fails = c.id_fails;
        });
        EXPECT_EQ(is_private_field(app), c.expected) << std::string(c.name.begin(), c.name.end()) << " / "
                                                     << std::string(c.id.begin(), c.id.end());
    }
}

TEST(PrivateField, PasswordFlagForeignFocusAndNoAutomation) {
    sys::SimDesktop d;
    const sys::Pid app = d.process("app.exe");
    sys::SimUiaField f = sys::sim_browser(d, app);
    sys::SimUiaView& v = d.uia_view();
    EXPECT_EQ(is_private_field(app), FieldPrivacy::Plain);
    EXPECT_EQ(v.last_timeout(), kUiaTimeoutMs);
    v.change(f.element, [](SimElementProps& s) { s.is_password = std::nullopt; });  // a failing read is ignored
    EXPECT_EQ(is_private_field(app), FieldPrivacy::Plain);
    v.change(f.element, [](SimElementProps& s) {
        s.is_password = true;
        s.name = u"Комментарий";
    });
    EXPECT_EQ(is_private_field(app), FieldPrivacy::Private);
    // An Edit control with the password style says so through its element too.
    const sys::Hwnd w = d.window(app, u"Вход");
    const sys::Hwnd pass = d.edit(w, u"Edit", sys::kWsChild | sys::kWsVisible | sys::kEsPassword);
    d.focus(pass);
    EXPECT_EQ(is_private_field(app), FieldPrivacy::Private);
    // The focus in an unrelated process, or no automation at all: not seen.
    EXPECT_EQ(is_private_field(d.process("other.exe")), FieldPrivacy::Unseen);
    v.set_available(false);
    EXPECT_EQ(is_private_field(app), FieldPrivacy::Unseen);
}

TEST(PlaceNearCaret, Examples) {
    sys::SimDesktop d;
    struct Case {
        const char* name;
        PillAnchor anchor;
        std::int32_t width, height;
        double scale;
        sys::Rect work;
        sys::Point expected;
    };
    const sys::Rect screen{0, 0, 1920, 1040};
    const std::vector<Case> cases = {
        {"above the caret", {AnchorKind::Caret, 460, 300, 540, 316}, 200, 40, 1.0, screen, {400, 252}},
        {"scaled offsets", {AnchorKind::Caret, 460, 300, 540, 316}, 200, 40, 1.5, screen, {400, 248}},
        {"caret near the top: below", {AnchorKind::Caret, 460, 20, 540, 36}, 200, 40, 1.0, screen, {400, 44}},
        {"above would cross the work area: below", {AnchorKind::Caret, 460, 320, 540, 336}, 200, 40, 1.0,
         {0, 300, 1920, 1040}, {400, 344}},
        {"inside the window's lower edge", {AnchorKind::Window, 100, 100, 900, 700}, 200, 40, 1.0, screen, {400, 628}},
        {"right screen edge", {AnchorKind::Caret, 1880, 500, 1920, 516}, 200, 40, 1.0, screen, {1714, 452}},
        {"right edge scaled", {AnchorKind::Caret, 1880, 500, 1920, 516}, 200, 40, 2.0, screen, {1708, 444}},
        {"wider than the area", {AnchorKind::Caret, 460, 300, 540, 316}, 3000, 40, 1.0, screen, {6, 252}},
        {"NaN scale: no offsets", {AnchorKind::Caret, 460, 300, 540, 316}, 200, 40, std::nan(""), screen, {400, 260}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d.set_monitors({sys::SimMonitor{{0, 0, 1920, 1080}, c.work, 1.0}});
        EXPECT_EQ(place_near_caret(c.anchor, c.width, c.height, c.scale), c.expected);
    }
    // Two monitors: the one nearest the rectangle bounds the window.
    d.set_monitors({sys::SimMonitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
                    sys::SimMonitor{{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, 1.5}});
    EXPECT_EQ(place_near_caret({AnchorKind::Caret, 1900, 500, 1990, 516}, 200, 40, 1.5),
              (sys::Point{1929, 448}));
    EXPECT_EQ(scaled(8, 1e12), 2147483647);
    EXPECT_EQ(scaled(-8, 1e12), -2147483647 - 1);
}

TEST(CaretRect, FieldThenCaretThenWindow) {
    sys::SimDesktop d;
    const sys::Pid app = d.process("app.exe");
    sys::SimUiaView& v = d.uia_view();

    // A browser's text box: its element's rectangle.
    sys::SimUiaField b = sys::sim_browser(d, app);
    const sys::Rect box = v.props(b.element).rect;
    EXPECT_EQ(caret_rect(false, 0), (CaretRect{b.window, AnchorKind::Caret, box.left, box.top, box.right, box.bottom}));
    EXPECT_EQ(caret_rect(true, b.window).kind, AnchorKind::Caret);
    EXPECT_EQ(caret_rect(true, b.window + 1).kind, AnchorKind::None);  // another window in front

    // Rejected rectangles (15 pixels wide, 600 high) and a foreign element: the Win32 caret.
    const sys::Hwnd w = d.window(app, u"Блокнот", sys::SimWindowOptions{u"Notepad", 0, sys::kWsVisible, {100, 100, 900, 700}});
    const sys::Hwnd edit = d.edit(w, u"Edit");
    d.focus(edit);
    d.set_text(edit, u"ab\r\nxyz");  // caret on the second line, column 3
    const CaretRect win32_caret{w, AnchorKind::Caret, 108 + 28 - 40, 140 + 18, 108 + 28 + 40, 140 + 18 + 16};
    const sys::SimElementId e = v.of_window(edit);
    for (const sys::Rect r : {sys::Rect{200, 200, 215, 230}, sys::Rect{200, 50, 700, 650}}) {
        v.change(e, [&](SimElementProps& s) { s.rect = r; });
        EXPECT_EQ(caret_rect(false, 0), win32_caret);
    }
    const sys::Pid other = d.process("other.exe");
    v.change(e, [&](SimElementProps& s) {
        s.rect = sys::Rect{200, 200, 600, 230};
        s.process = other;
    });
    EXPECT_EQ(caret_rect(false, 0), win32_caret);
    v.change(e, [&](SimElementProps& s) { s.process = 0; });
    EXPECT_EQ(caret_rect(false, 0), (CaretRect{w, AnchorKind::Caret, 200, 200, 600, 230}));

    // No text element and no caret: the window; no foreground window: nothing.
    const sys::Hwnd plain = d.window(app, u"Окно", sys::SimWindowOptions{u"Plain", 0, sys::kWsVisible, {10, 20, 410, 320}});
    d.focus(plain);
    EXPECT_EQ(caret_rect(false, 0), (CaretRect{plain, AnchorKind::Window, 10, 20, 410, 320}));
    d.focus(0);
    EXPECT_EQ(caret_rect(false, 0).kind, AnchorKind::None);
}

}  // namespace
}  // namespace vl::win
