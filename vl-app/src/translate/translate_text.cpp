#include "vl-app/src/translate/translate_text.h"

#include "vl-app/src/settings.h"
#include "vl-core/src/text.h"

namespace vl {

std::string language_tag(std::string_view text) {
    std::string tag = to_lower(trim_white_space(text));
    if (const auto dash = tag.find('-'); dash != std::string::npos) tag.resize(dash);
    return tag;
}

std::string_view trim_ascii(std::string_view text) noexcept {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string source_language_of(std::string_view text) {
    std::string out;
    for (char c : text)
        if ((c >= 'a' && c <= 'z') || c == '-') out.push_back(c);
    return out;
}

std::size_t scalar_count(std::string_view text) noexcept {
    std::size_t n = 0;
    for (char32_t c : code_points(text)) {
        (void)c;
        ++n;
    }
    return n;
}

std::string target_display_name(std::string_view code) {
    const std::string_view name = target_name(code);
    return std::string(name.empty() ? code : name);
}

}  // namespace vl
