// The device key's stored form: "dpapi:" and the standard padded Base64 of what the
// system's data protection makes of the key's UTF-8 bytes for the current user. The
// empty text stands for no key in both forms. Failure is the empty option; the callers
// treat it as the absence of a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vl::win {

std::optional<std::string> protect_secret(std::string_view secret);
// Only the stored form is accepted: a plain key, broken or non-canonical Base64, another
// user's blob or bytes that are not UTF-8 give nothing.
std::optional<std::string> unprotect_secret(std::string_view stored);

}  // namespace vl::win
