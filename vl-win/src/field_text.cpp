#include "vl-win/src/field_text.h"

#include <algorithm>
#include <thread>

#include "vl-core/src/text.h"
#include "vl-win/src/focus.h"
#include "vl-win/src/runtime_os.h"
#include "vl-win/src/sys/backend.h"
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

std::string without_cr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

std::string_view trim_end_space(std::string_view text) {
    while (!text.empty()) {
        std::size_t start = text.size();
        char32_t c = 0;
        start = decode_utf8_before(text, start, c);
        if (!is_white_space(c)) break;
        text = text.substr(0, start);
    }
    return text;
}

bool is_edit_class(WindowHandle control) { return is_edit_control_class(lower_class_name(control)); }

}  // namespace

std::optional<std::string> read_before_caret(const FocusedField& field, std::size_t n) {
    if (is_edit_class(field.control)) return edit_read_before_caret(field.control, n);
    std::optional<std::string> text = uia_read_before_caret(window_process(field.top_window), n);
    if (!text) return std::nullopt;
    return without_cr(*text);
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

std::optional<std::string> uia_read_before_caret(std::uint32_t, std::size_t) { return std::nullopt; }

std::string uia_focused_text(std::uint32_t) { return "UI Automation недоступна"; }

bool verify_sent_text(Platform& platform, std::string_view text, std::size_t records) {
    const FocusedField& field = platform.focused_field();
    if (is_edit_class(field.control)) return true;
    std::string expected;
    for (char32_t c : code_points(text)) append_utf8(expected, c == 0x2028 ? U'\n' : c);
    const std::size_t m = char_count(expected);
    const std::uint32_t pid = window_process(field.top_window);

    const std::uint64_t budget = 600 + std::min<std::uint64_t>(8 * static_cast<std::uint64_t>(records), 3400);
    const std::uint64_t start = platform.now_ms();
    std::uint64_t changed = start;
    std::string last;
    bool failed_once = false;
    const std::string_view want = trim_end_space(expected);
    for (;;) {
        std::optional<std::string> read = uia_read_before_caret(pid, m + 2);
        if (!read) {
            if (failed_once) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::size_t>(records / 2, 100) + 20));
                return true;
            }
            failed_once = true;
        } else {
            const std::string got = without_cr(*read);
            if (trim_end_space(got).ends_with(want)) return true;
            if (got != last) {
                last = got;
                changed = platform.now_ms();
            }
            const std::uint64_t now = platform.now_ms();
            if (now - changed > 600 || now - start > budget) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform.log_correction("send_unconfirmed");
    platform.log_diagnostic("замена не видна в поле (" + std::to_string(platform.now_ms() - start) +
                            " мс): ждали «…" + last_chars(expected, 40) + "», в поле «…" + last_chars(last, 40) + "»");
    return false;
}

}  // namespace vl::win
