#include "vl-win/src/field_text.h"

#include <algorithm>

#include "vl-core/src/text.h"
#include "vl-win/src/focus.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/uia_field.h"
#include "vl-win/src/utf16.h"

namespace vl::win {
namespace {

// CR LF pairs and lone CRs become LF.
std::u16string normalise_breaks(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out.push_back(u'\n');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string last_chars(std::string_view text, std::size_t n) {
    const std::size_t count = char_count(text);
    if (count <= n) return std::string(text);
    return std::string(text.substr(utf8_offset(text, count - n)));
}

bool is_edit_class(WindowHandle control) { return is_edit_control_class(lower_class_name(control)); }

}  // namespace

std::optional<std::string> read_before_caret(const FocusedField& field, std::size_t n) {
    if (is_edit_class(field.control)) return edit_read_before_caret(field.control, n);
    return uia_field_read_before_caret(field.top_window, n);
}

std::optional<std::string> edit_read_before_caret(WindowHandle control, std::size_t n) {
    sys::Edit& edit = sys::edit();
    const std::optional<std::size_t> length = edit.text_length(control);
    if (!length || *length > kEditTextLimit) return std::nullopt;
    const std::optional<sys::EditSelection> sel = edit.selection(control);
    if (!sel) return std::nullopt;
    const std::optional<std::u16string> text = edit.text(control, *length + 1);
    if (!text) return std::nullopt;
    const std::size_t take = std::min({text->size(), *length, static_cast<std::size_t>(sel->end)});
    const std::string before = utf8_from_utf16(normalise_breaks(std::u16string_view(*text).substr(0, take)));
    return last_chars(before, n);
}

std::size_t utf16_len_of_chars(const std::u32string& chars, std::size_t k) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < k && i < chars.size(); ++i) units += chars[i] >= 0x10000 ? 2 : 1;
    return units;
}

EditResult edit_replace_range(WindowHandle control, std::string_view removed, std::string_view inserted) {
    sys::Edit& edit = sys::edit();
    const std::optional<std::size_t> length = edit.text_length(control);
    if (!length) return EditResult::failure("unavailable");
    if (*length > kEditTextLimit) return EditResult::failure("large");
    const std::optional<sys::EditSelection> sel = edit.selection(control);
    if (!sel) return EditResult::failure("unavailable");
    if (sel->start != sel->end) return EditResult::failure("selection");
    const std::size_t caret = sel->end;
    const std::optional<std::u16string> raw = edit.text(control, *length + 1);
    if (!raw) return EditResult::failure("unavailable");
    const std::u16string t = normalise_breaks(std::u16string_view(*raw).substr(0, std::min(raw->size(), *length)));

    const std::u16string r16 = utf16_units(removed);
    const std::size_t n = r16.size();
    if (caret < n || caret > t.size() || t.compare(caret - n, n, r16) != 0) return EditResult::failure("mismatch");

    const std::u32string rem = utf8_to_u32(removed);
    const std::u32string ins = utf8_to_u32(inserted);
    const std::size_t shorter = std::min(rem.size(), ins.size());
    std::size_t p = 0;
    while (p < shorter && rem[p] == ins[p]) ++p;
    std::size_t s = 0;
    while (s < shorter - p && rem[rem.size() - 1 - s] == ins[ins.size() - 1 - s]) ++s;

    std::u32string middle = ins.substr(p, ins.size() - p - s);
    for (char32_t& c : middle)
        if (c == U'\n') c = U'\r';
    const std::size_t rem_units = utf16_len_of_chars(rem, rem.size());
    const std::size_t tail_units = rem_units - utf16_len_of_chars(rem, rem.size() - s);
    const std::size_t start = caret - n + utf16_len_of_chars(rem, p);
    const std::size_t end = caret - tail_units;
    if (!edit.set_selection(control, start, end)) return EditResult::failure("unavailable");
    if (!edit.replace_selection(control, utf16_units(u32_to_utf8(middle)), true))
        return EditResult::failure("unavailable");
    if (s > 0) {
        const std::size_t q = caret - n + utf16_len_of_chars(ins, ins.size());
        if (!edit.set_selection(control, q, q)) return EditResult::failure("unavailable");
    }
    return EditResult::success();
}

}  // namespace vl::win
