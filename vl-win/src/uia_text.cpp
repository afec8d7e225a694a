#include "vl-win/src/uia_text.h"

#include <cstdio>

#include "vl-win/src/process_tree.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/utf16.h"

namespace vl::win {

using sys::UiaElement;
using sys::UiaEndpoint;
using sys::UiaRange;
using sys::UiaSession;

namespace {

bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// The last n code points of a UTF-16 text.
std::u16string_view last_code_points(std::u16string_view text, std::size_t n) {
    std::size_t pos = text.size();
    for (std::size_t k = 0; k < n && pos > 0; ++k) {
        --pos;
        if (pos > 0 && is_low_surrogate(text[pos]) && is_high_surrogate(text[pos - 1])) --pos;
    }
    return text.substr(pos);
}

std::size_t code_points(std::u16string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(is_low_surrogate(text[i]) && i > 0 && is_high_surrogate(text[i - 1]))) ++n;
    return n;
}

// The first n code points of a UTF-8 text.
std::string first_chars(const std::string& text, std::size_t n) {
    std::size_t count = 0, i = 0;
    for (; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80 || b > 0xBF) {
            if (count == n) break;
            ++count;
        }
    }
    return text.substr(0, i);
}

std::string step_text(std::size_t s) { return std::to_string(s); }

// The field range of a pattern: RangeFromChild of the field element, else the document
// range, else none.
template <class Pattern>
UiaRange field_range(UiaSession& uia, const Pattern& pattern, const UiaElement& field) {
    if (auto r = uia.range_from_child(pattern, field); r.ok() && r.value()) return std::move(r.value());
    if (auto r = uia.document_range(pattern); r.ok() && r.value()) return std::move(r.value());
    return UiaRange{};
}

// Moves c's start `back` characters before the caret and no further than the field's
// start; true in `reached` when the start stands on the field's start.
std::optional<std::string> move_back(UiaSession& uia, const UiaRange& c, const UiaRange& f, std::size_t back,
                                     std::string_view move_failure, bool& reached) {
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(back, 0x7FFFFFFF));
    if (!uia.move_endpoint_by_unit(c, UiaEndpoint::start, sys::UiaTextUnit::character, -count).ok())
        return std::string(move_failure);
    const auto cmp = uia.compare_endpoints(c, UiaEndpoint::start, f, UiaEndpoint::start);
    if (!cmp.ok()) return std::string("начало чтения и поле не сравниваются");
    reached = cmp.value() <= 0;
    if (cmp.value() < 0 && !uia.move_endpoint_by_range(c, UiaEndpoint::start, f, UiaEndpoint::start).ok())
        return std::string("начало чтения не встало на начало поля");
    return std::nullopt;
}

}  // namespace

std::string clean_field_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out.push_back('\n');
        } else if (c == '\v') {
            out.push_back('\n');
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            ++i;
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string uia_error_text(const sys::SysError& error) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(error.code));
    std::string message = utf8_from_utf16(error.message);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) return code;
    return message + " (" + code + ")";
}

bool has_text_pattern(UiaSession& uia, const UiaElement& element) {
    auto walker = uia.raw_view_walker();
    if (!walker.ok() || !walker.value()) return false;
    UiaElement parent;  // holds each parent while it is examined
    const UiaElement* e = &element;
    for (std::size_t step = 0;; ++step) {
        if (auto p = uia.text_pattern2(*e); p.ok() && p.value()) return true;
        if (auto p = uia.text_pattern(*e); p.ok() && p.value()) return true;
        if (step == kUiaAncestorSteps) return false;
        auto next = uia.parent(walker.value(), *e);
        if (!next.ok() || !next.value()) return false;
        parent = std::move(next.value());
        e = &parent;
    }
}

std::optional<FocusedElement> uia_focused_element(UiaSession& uia, Pid pid) {
    auto focused = uia.focused_element();
    if (!focused.ok() || !focused.value()) return std::nullopt;
    const auto process = uia.process_id(focused.value());
    if (!process.ok() || !is_descendant_process(process.value(), pid)) return std::nullopt;
    FocusedElement first{std::move(focused.value()), kOriginFocus};
    if (has_text_pattern(uia, first.element)) return first;

    // An embedded browser: the keyboard-focused element inside the foreground window's
    // first document.
    const sys::Hwnd foreground = sys::desktop().foreground_window();
    if (foreground == 0) return first;
    auto window = uia.element_from_handle(foreground);
    if (!window.ok() || !window.value()) return first;
    auto is_document = uia.property_condition_i4(sys::kUiaControlTypePropertyId, sys::kUiaDocumentControlType);
    if (!is_document.ok() || !is_document.value()) return first;
    auto document = uia.find_first(window.value(), sys::kTreeScopeDescendants, is_document.value());
    if (!document.ok() || !document.value()) return first;
    const auto doc_process = uia.process_id(document.value());
    if (!doc_process.ok() || !is_descendant_process(doc_process.value(), pid)) return first;
    auto has_focus = uia.property_condition_bool(sys::kUiaHasKeyboardFocusPropertyId, true);
    if (!has_focus.ok() || !has_focus.value()) return first;
    auto inner = uia.find_first(document.value(), sys::kTreeScopeDescendants, has_focus.value());
    if (!inner.ok() || !inner.value() || !has_text_pattern(uia, inner.value())) return first;
    return FocusedElement{std::move(inner.value()), kOriginEmbedded};
}

UiaText text_before_range(UiaSession& uia, const UiaRange& range, std::size_t n, const UiaRange* f) {
    auto cloned = uia.clone(range);
    if (!cloned.ok() || !cloned.value()) return UiaText::failure("курсор не копируется");
    const UiaRange& c = cloned.value();
    const auto own = uia.compare_endpoints(c, UiaEndpoint::start, c, UiaEndpoint::end);
    if (!own.ok()) return UiaText::failure("границы курсора не сравниваются");
    if (own.value() != 0) return UiaText::failure("выделение, а не курсор");

    if (f && *f) {
        const auto a = uia.compare_endpoints(c, UiaEndpoint::end, *f, UiaEndpoint::start);
        if (!a.ok()) return UiaText::failure("курсор и поле не сравниваются");
        const auto b = uia.compare_endpoints(c, UiaEndpoint::end, *f, UiaEndpoint::end);
        if (!b.ok()) return UiaText::failure("курсор и конец поля не сравниваются");
        if (a.value() < 0 || b.value() > 0) return UiaText::failure("курсор вне поля");
        // Only the stretch just before the caret is fetched, not the field from its
        // start: a long document would otherwise cost every read (and every check) the
        // whole text and could outlast the transaction time-out.
        bool reached = false;
        if (auto failed = move_back(uia, c, *f, n + kUiaReadSlack, "начало чтения не сдвинулось назад", reached))
            return UiaText::failure(std::move(*failed));
        auto text = uia.text(c, -1);
        if (!text.ok()) return UiaText::failure("текст поля не отдан");
        if (code_points(text.value()) < n && !reached) {
            // A provider whose character unit is narrower than a code point (a UTF-16
            // unit: an emoji counts twice) gave too little: twice as far.
            if (auto failed =
                    move_back(uia, c, *f, n + kUiaReadSlack, "начало чтения не сдвинулось дальше назад", reached))
                return UiaText::failure(std::move(*failed));
            text = uia.text(c, -1);
            if (!text.ok()) return UiaText::failure("текст поля не отдан со второго раза");
        }
        return UiaText::success(clean_field_text(utf8_from_utf16(last_code_points(text.value(), n))));
    }

    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(n, 0x7FFFFFFF));
    if (!uia.move_endpoint_by_unit(c, UiaEndpoint::start, sys::UiaTextUnit::character, -count).ok())
        return UiaText::failure("начало не сдвинулось назад");
    auto text = uia.text(c, -1);
    if (!text.ok()) return UiaText::failure("текст не отдан");
    return UiaText::success(clean_field_text(utf8_from_utf16(text.value())));
}

UiaText uia_text_before_caret(UiaSession& uia, const UiaElement& field, std::size_t n) {
    auto walker = uia.raw_view_walker();
    if (!walker.ok() || !walker.value()) return UiaText::failure("нет обходчика дерева");
    UiaElement parent;
    const UiaElement* e = &field;
    for (std::size_t s = 0;; ++s) {
        if (auto p2 = uia.text_pattern2(*e); p2.ok() && p2.value()) {
            if (auto caret = uia.caret_range(p2.value()); caret.ok() && caret.value()) {
                const UiaRange f = field_range(uia, p2.value(), field);
                UiaText r = text_before_range(uia, caret.value(), n, f ? &f : nullptr);
                if (!r.ok) r.text = "TextPattern2, шаг " + step_text(s) + ": " + r.text;
                return r;
            }
        }
        if (auto p = uia.text_pattern(*e); p.ok() && p.value()) {
            auto sel = uia.selection(p.value());
            if (!sel.ok() || !sel.value()) {
                const sys::SysError err = sel.ok() ? sys::uia_no_object() : sel.error();
                return UiaText::failure("TextPattern без выделения: " + uia_error_text(err) + " (шаг " +
                                        step_text(s) + ")");
            }
            const std::int32_t count = uia.length(sel.value()).value_or(0);
            if (count != 1)
                return UiaText::failure("TextPattern, выделений " + std::to_string(count) + " (шаг " + step_text(s) +
                                        ")");
            auto range = uia.element(sel.value(), 0);
            if (!range.ok() || !range.value()) {
                const sys::SysError err = range.ok() ? sys::uia_no_object() : range.error();
                return UiaText::failure("TextPattern: выделение не отдано: " + uia_error_text(err));
            }
            const UiaRange f = field_range(uia, p.value(), field);
            UiaText r = text_before_range(uia, range.value(), n, f ? &f : nullptr);
            if (!r.ok) r.text = "TextPattern, шаг " + step_text(s) + ": " + r.text;
            return r;
        }
        static constexpr const char* kNoPattern = "ни поле, ни три его родителя не отдают текст (нет TextPattern)";
        if (s == kUiaAncestorSteps) return UiaText::failure(kNoPattern);
        auto next = uia.parent(walker.value(), *e);
        if (!next.ok() || !next.value()) return UiaText::failure(kNoPattern);
        parent = std::move(next.value());
        e = &parent;
    }
}

std::optional<std::string> uia_read_before_caret(Pid pid, std::size_t n) {
    auto session = sys::uia().open(kUiaTimeoutMs);
    if (!session.ok() || !session.value()) return std::nullopt;
    UiaSession& uia = *session.value();
    auto element = uia_focused_element(uia, pid);
    if (!element) return std::nullopt;
    UiaText r = uia_text_before_caret(uia, element->element, n);
    if (!r.ok) return std::nullopt;
    return std::move(r.text);
}

std::string uia_focused_text(Pid pid) {
    auto session = sys::uia().open(0);
    if (!session.ok() || !session.value()) return "UI Automation недоступна";
    UiaSession& uia = *session.value();
    if (auto found = uia_focused_element(uia, pid)) {
        const Pid process = uia.process_id(found->element).value_or(0);
        const std::string exe = process_exe_name(process);
        const std::string type = utf8_from_utf16(uia.localized_control_type(found->element).value_or(u""));
        const std::string name = first_chars(utf8_from_utf16(uia.name(found->element).value_or(u"")), kUiaNameChars);
        std::string d = std::string(found->origin) + ": " + exe + " (тип " + type + ", «" + name + "»)";
        UiaText r = uia_text_before_caret(uia, found->element, 1);
        return d + " — " + (r.ok ? std::string("сейчас читается") : r.text);
    }
    auto focused = uia.focused_element();
    if (!focused.ok() || !focused.value()) return "UI Automation не назвала поле с фокусом";
    const auto process = uia.process_id(focused.value());
    if (!process.ok()) return "UI Automation не назвала поле с фокусом";
    return "фокус у " + process_exe_name(process.value()) + " — не процесс этой программы и не её потомок";
}

}  // namespace vl::win
