#include "vl-win/src/protect.h"

#include "vl-core/src/base64.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/word_files.h"

namespace vl::win {
namespace {
constexpr std::string_view kPrefix = "dpapi:";
}

std::optional<std::string> protect_secret(std::string_view secret) {
    if (secret.empty()) return std::string();
    sys::SysResult<std::string> blob = sys::services().protect(std::string(secret));
    if (!blob.ok()) return std::nullopt;
    return std::string(kPrefix) + base64_encode(blob.value());
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
    if (stored.empty()) return std::string();
    if (stored.size() < kPrefix.size() || stored.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::optional<std::string> blob = base64_decode(stored.substr(kPrefix.size()));
    if (!blob) return std::nullopt;
    sys::SysResult<std::string> secret = sys::services().unprotect(*blob);
    if (!secret.ok() || !is_valid_utf8(secret.value())) return std::nullopt;
    return std::move(secret).value();
}

}  // namespace vl::win
