// The small text functions of translation and smart fix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Trimmed of Unicode white space, lower-cased, and cut before its first "-" ("PT-br"
// gives "pt").
std::string language_tag(std::string_view text);
// Without leading and trailing space, tab, CR and LF (other white space stays).
std::string_view trim_ascii(std::string_view text) noexcept;
// Only the characters "a" to "z" and "-" of a language name sent by the service.
std::string source_language_of(std::string_view text);
// Unicode scalar values of UTF-8 text (a malformed byte counts as one).
std::size_t scalar_count(std::string_view text) noexcept;
// The target's own name, or the code itself for a code outside the table.
std::string target_display_name(std::string_view code);

}  // namespace vl
