// Base64 of RFC 4648 with the standard alphabet and "=" padding, without line breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl {

std::string base64_encode(std::string_view bytes);

// The bytes of `text`, or nullopt when it is not canonical padded Base64 (a length that
// is not a multiple of 4, a character outside the alphabet, misplaced padding, or
// non-zero bits after the last byte).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace vl
