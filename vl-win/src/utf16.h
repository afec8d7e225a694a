// UTF-8 and UTF-16, the system's own form of text.
#pragma once

#include <string>
#include <string_view>

namespace vl::win {

// Malformed UTF-8 becomes U+FFFD.
std::u16string utf16_units(std::string_view utf8);
// A lone surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view utf16);

}  // namespace vl::win
