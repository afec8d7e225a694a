#include "vl-core/src/pro_prepare.h"

#include "vl-core/src/text.h"

namespace vl {

namespace {

// Byte length of `text` without its trailing run of characters for which keep(c) holds.
template <class Pred>
std::size_t cut_trailing(std::string_view text, Pred keep) noexcept {
    std::size_t last_other_end = 0;
    for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it)
        if (!keep(*it)) last_other_end = it.next_offset();
    return last_other_end;
}

bool is_dot(char32_t c) noexcept { return c == U'.' || c == U'\u2026'; }

// The last character of a text (0 for an empty one).
char32_t last_char(std::string_view text) noexcept {
    char32_t last = 0;
    for (char32_t c : code_points(text)) last = c;
    return last;
}

}  // namespace

std::string_view trim_space_start(std::string_view text) noexcept {
    for (auto it = code_points(text).begin(); it != code_points(text).end(); ++it)
        if (!is_white_space(*it)) return text.substr(it.offset());
    return {};
}

std::string_view trim_space_end(std::string_view text) noexcept {
    return text.substr(0, cut_trailing(text, [](char32_t c) { return is_white_space(c); }));
}

std::string_view trim_space(std::string_view text) noexcept { return trim_space_end(trim_space_start(text)); }

std::string leading_dots(std::string_view sentence, std::string_view answer) {
    std::string_view rest = trim_space(answer);
    std::size_t skip = 0;
    for (auto it = code_points(rest).begin(); it != code_points(rest).end() && is_dot(*it); ++it)
        skip = it.next_offset();
    rest = trim_space_start(rest.substr(skip));
    if (sentence.empty() || rest.empty()) return std::string(rest);

    std::size_t after_c = 0;
    const char32_t c = decode_utf8(rest, after_c);
    std::size_t after_s = 0;
    const char32_t s = decode_utf8(sentence, after_s);
    if (is_uppercase(c) && is_lowercase(s) && lower_full(c).view() == lower_full(s).view()) {
        std::string out = to_utf8(s);
        out += rest.substr(after_c);
        return out;
    }
    return std::string(rest);
}

std::string sentence_end_marks(std::string_view sentence, std::string_view answer) {
    const std::string_view t = trim_space_end(sentence);
    const std::string_view a = trim_space_end(answer);
    const char32_t t_last = last_char(t);
    if (t_last == U'!' || t_last == U'.' || t_last == U'?' || t_last == U'\u2026') return std::string(a);
    if (!is_dot(last_char(a))) return std::string(a);
    const std::string_view kept = a.substr(0, cut_trailing(a, is_dot));
    const char32_t before_run = last_char(kept);
    if (before_run == U'!' || before_run == U'?') return std::string(a);
    return std::string(kept);
}

std::string change_text(std::string_view before, std::string_view after) {
    std::string out;
    if (before.empty()) {
        out = "+";
        out += after;
    } else if (after.empty()) {
        out = "\u2212";
        out += before;
    } else {
        out = before;
        out += "\u2192";
        out += after;
    }
    return out;
}

}  // namespace vl
