// The simulated desktop's UI Automation view. Every window has an element (made when
// first needed: Window for a top-level window, Edit with TextPattern for an Edit or
// RichEdit field, Pane otherwise); tests add elements under it: wrappers, documents,
// inner text boxes of an embedded browser, each with its own control type, rectangle,
// process, name, automation id, password flag and localized type, and TextPattern2 or
// TextPattern on it or on an ancestor. A pattern shows the text of one field (`text`),
// with optional page text before and after it; ranges are offsets into that document,
// so keys delivered to the field move them as they would move the real ones.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {

using SimElementId = std::uint32_t;

struct SimElementProps {
    std::int32_t control_type = kUiaPaneControlType;
    std::u16string name;
    std::u16string automation_id;
    std::u16string localized_type;
    std::optional<bool> is_password = false;  // nothing: the property read fails
    bool name_fails = false;                  // CurrentName fails
    bool automation_id_fails = false;         // CurrentAutomationId fails
    Pid process = 0;                          // 0: the window's, else the parent element's
    Rect rect;
    Hwnd window = 0;     // the native window this element stands for (ElementFromHandle)
    Hwnd text = 0;       // the field whose text the element's pattern shows (0: none)
    bool pattern2 = false;  // offers TextPattern2 (and so TextPattern)
    bool pattern = false;   // offers TextPattern
    bool range_from_child = true;
    bool document_range = true;
    std::u16string prefix;  // document text before the field
    std::u16string suffix;  // and after it
    std::int32_t selections = 1;            // ranges GetSelection gives
    std::optional<std::size_t> caret_at;    // the caret's document offset instead of the field's
    bool keyboard_focus = false;            // HasKeyboardFocus even when not the focused element
    bool control_element = true;            // seen in the control view
    bool utf16_unit = false;  // the character unit is a UTF-16 unit (an emoji counts as two)
};

// How a named call fails: skip `after` calls, then the next `times` fail with `code`
// (code 0: a success that gives no object).
struct SimUiaFailure {
    std::uint32_t after = 0;
    std::uint32_t times = 1;
    std::uint32_t code = kEFail;
};

class SimUiaView {
public:
    explicit SimUiaView(SimDesktop::State& s) : s_(s) {}

    // The element of a window (made on first use).
    SimElementId of_window(Hwnd window);
    // The desktop's root element.
    SimElementId root() const { return 1; }
    SimElementId add(SimElementId parent, SimElementProps props);
    // `edit` runs under the desktop lock: it must not call the desktop.
    void change(SimElementId element, const std::function<void(SimElementProps&)>& edit);
    SimElementProps props(SimElementId element);
    // GetFocusedElement answers this element while its window (or, for an element
    // without one, the window of its nearest ancestor that has one) has the focus.
    void focus(SimElementId element);

    // No automation server: every open fails as CoCreateInstance would.
    void set_available(bool available);
    // The raw-view walker cannot be had.
    void set_walker_available(bool available);
    // The named call (as in the interface: "GetText", "Clone", ...) fails.
    void fail(std::string_view call, SimUiaFailure failure = {});
    // Each call takes this long (really); at or over the session's transaction time-out
    // the call fails with UIA_E_TIMEOUT after the time-out.
    void set_latency(std::chrono::microseconds per_call);

    // Characters (code points) GetText has handed out, and calls made, since the reset.
    std::uint64_t chars_read() const;
    std::uint64_t calls() const;
    void reset_counts();
    // The time-outs the last session was opened with (0: not set).
    std::uint32_t last_timeout() const;

private:
    SimDesktop::State& s_;
};

// Ready-made fields on a new top-level window of `process`, focused.
struct SimUiaField {
    Hwnd window = 0;
    Hwnd field = 0;              // the native control that takes the keys
    SimElementId element = 0;    // the element GetFocusedElement answers
    SimElementId text_box = 0;   // the element whose text is the field's
    SimElementId document = 0;   // the document element where there is one
};
// A browser's text box: window → render pane → document (the page's text around the
// box) → a raw-view-only group → edit with TextPattern2, focused.
SimUiaField sim_browser(SimDesktop& d, Pid process, std::u16string_view title = u"Страница — Браузер");
// An application hosting an embedded browser (in a child process) whose focused element
// is the host pane without a pattern; the text box inside the document has the keyboard
// focus.
SimUiaField sim_embedded_browser(SimDesktop& d, Pid process, std::u16string_view title = u"Приложение");
// A word processor's page: the focused element is the document with TextPattern only
// and no RangeFromChild, so the field range is the document range.
SimUiaField sim_document(SimDesktop& d, Pid process, std::u16string_view title = u"Документ1 — Редактор");

}  // namespace vl::sys
