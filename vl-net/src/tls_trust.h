// Trust roots from a CA file (tests and the local stand-in): read and parsed once, when
// the agent or connection that uses them is built, so a file that is not a list of
// certificates is refused up front ("tls_unavailable") instead of failing every
// handshake later, and the bytes checked are the bytes used.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vl {

// A trust file larger than this is not one.
inline constexpr std::size_t max_trust_file = 8 * 1024 * 1024;

// The PEM text of `path` when it can be read and holds at least one certificate and
// nothing unreadable between; nullopt otherwise. Not available on Windows, whose
// transports trust the system's store only.
std::optional<std::string> read_trust_file(const std::string& path);

}  // namespace vl
