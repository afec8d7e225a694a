// The simulated fields: Edit keeps its line breaks as CR LF, the RichEdit family as CR.
// Each answers the Edit messages as SendMessageTimeoutW(SMTO_ABORTIFHUNG, 300 ms) sees it
// (a hung window or one slower than the limit answers nothing), and delivered keys edit
// it as they would the real control.
#include <thread>

#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void replace_selection_in(SimField& f, std::u16string_view text) {
    const std::size_t lo = f.lo();
    f.text.replace(lo, f.hi() - lo, text);
    f.anchor = f.active = lo + text.size();
}

// The width of the character unit before / after a position: a surrogate pair or an
// Edit's CR LF counts as one.
std::size_t unit_before(const SimField& f, std::size_t pos) {
    if (pos == 0) return 0;
    if (pos >= 2) {
        const char16_t a = f.text[pos - 2], b = f.text[pos - 1];
        if (is_high(a) && is_low(b)) return 2;
        if (f.kind == FieldKind::edit && a == u'\r' && b == u'\n') return 2;
    }
    return 1;
}

std::size_t unit_after(const SimField& f, std::size_t pos) {
    if (pos >= f.text.size()) return 0;
    if (pos + 1 < f.text.size()) {
        const char16_t a = f.text[pos], b = f.text[pos + 1];
        if (is_high(a) && is_low(b)) return 2;
        if (f.kind == FieldKind::edit && a == u'\r' && b == u'\n') return 2;
    }
    return 1;
}

bool is_break(char16_t c) { return c == u'\r' || c == u'\n'; }

}  // namespace

void sim_field_type_char(SimField& f, char16_t c, bool multiline) {
    switch (c) {
        case u'\b': {
            if (f.lo() != f.hi()) {
                replace_selection_in(f, u"");
                return;
            }
            const std::size_t w = unit_before(f, f.active);
            f.text.erase(f.active - w, w);
            f.anchor = f.active = f.active - w;
            return;
        }
        case u'\r':
            if (multiline)
                replace_selection_in(f, f.kind == FieldKind::edit       ? u"\r\n"
                                        : f.kind == FieldKind::browser ? u"\n"
                                                                       : u"\r");
            return;
        case u'\t':
            if (multiline) replace_selection_in(f, u"\t");
            return;
        case u'\x01':  // Ctrl+A
            f.anchor = 0;
            f.active = f.text.size();
            return;
        default: break;
    }
    if (c < 0x20 || c == 0x7F) return;  // other control characters type nothing
    replace_selection_in(f, std::u16string_view(&c, 1));
}

void sim_field_key(SimField& f, std::uint32_t key, bool shift, bool ctrl, bool) {
    const bool selected = f.lo() != f.hi();
    std::size_t pos = f.active;
    switch (key) {
        case vk::del:
            if (selected) {
                replace_selection_in(f, u"");
            } else {
                f.text.erase(f.active, unit_after(f, f.active));
            }
            return;
        case vk::left:
            if (selected && !shift) pos = f.lo();
            else pos -= unit_before(f, pos);
            break;
        case vk::right:
            if (selected && !shift) pos = f.hi();
            else pos += unit_after(f, pos);
            break;
        case vk::home:
            if (ctrl) pos = 0;
            else
                while (pos > 0 && !is_break(f.text[pos - 1])) --pos;
            break;
        case vk::end:
            if (ctrl) pos = f.text.size();
            else
                while (pos < f.text.size() && !is_break(f.text[pos])) ++pos;
            break;
        default: return;  // Up and Down: the simulation keeps no line geometry
    }
    f.active = pos;
    if (!shift) f.anchor = pos;
}

// ---------------------------------------------------------------------------------------

namespace {

// One Edit message: nothing for a missing, hung or too slow window; otherwise `answer`
// runs under the lock with the window.
template <class Answer>
auto send(SimDesktop::State& s, Hwnd h, Answer answer) -> std::optional<decltype(answer(std::declval<SimWindow&>()))> {
    std::unique_lock lock(s.m);
    SimWindow* w = s.find(h);
    if (!w || w->hung) return std::nullopt;
    if (w->reply_delay.count() > 0) {
        const auto delay = w->reply_delay;
        lock.unlock();
        if (delay >= std::chrono::milliseconds(kEditMessageTimeoutMs)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kEditMessageTimeoutMs));
            return std::nullopt;
        }
        std::this_thread::sleep_for(delay);
        lock.lock();
        w = s.find(h);
        if (!w || w->hung) return std::nullopt;
    }
    if (w->field) ++w->field->messages;
    if (w->field && w->field->kind == FieldKind::browser) {
        // Not an edit control: the default window procedure answers.
        SimWindow plain;
        plain.h = w->h;
        plain.title = w->title;
        return answer(plain);
    }
    return answer(*w);
}

}  // namespace

std::optional<std::size_t> SimEdit::text_length(Hwnd control) {
    return send(s_, control, [](SimWindow& w) { return w.field ? w.field->text.size() : w.title.size(); });
}

std::optional<EditSelection> SimEdit::selection(Hwnd control) {
    return send(s_, control, [](SimWindow& w) {
        // The result packs both positions into 16-bit words; longer texts wrap.
        if (!w.field) return EditSelection{};
        return EditSelection{static_cast<std::uint16_t>(w.field->lo() & 0xFFFF),
                             static_cast<std::uint16_t>(w.field->hi() & 0xFFFF)};
    });
}

std::optional<std::u16string> SimEdit::text(Hwnd control, std::size_t capacity) {
    return send(s_, control, [capacity](SimWindow& w) {
        const std::u16string& src = w.field ? w.field->text : w.title;
        if (capacity == 0) return std::u16string();
        return src.substr(0, std::min(capacity - 1, src.size()));
    });
}

bool SimEdit::set_selection(Hwnd control, std::size_t start, std::size_t end) {
    return send(s_, control, [start, end](SimWindow& w) {
               if (!w.field) return true;
               SimField& f = *w.field;
               const std::size_t len = f.text.size();
               if (start == static_cast<std::size_t>(-1)) {
                   f.anchor = f.active;  // deselect, the caret stays
               } else {
                   f.anchor = std::min(start, len);
                   f.active = std::min(end, len);
               }
               return true;
           })
        .has_value();
}

bool SimEdit::replace_selection(Hwnd control, std::u16string_view text, bool) {
    return send(s_, control, [text](SimWindow& w) {
               if (!w.field) return true;
               SimField& f = *w.field;
               if (f.kind == FieldKind::edit) {
                   replace_selection_in(f, text);
                   return true;
               }
               // RichEdit keeps every line break as a lone CR.
               std::u16string norm;
               for (std::size_t i = 0; i < text.size(); ++i) {
                   if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
                   norm.push_back(text[i] == u'\n' ? u'\r' : text[i]);
               }
               replace_selection_in(f, norm);
               return true;
           })
        .has_value();
}

}  // namespace vl::sys
