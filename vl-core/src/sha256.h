// SHA-256 digests: incremental (the installer download hashes as it receives) and of a
// whole buffer, with the hexadecimal form the update manifest uses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256() { reset(); }
    void reset();
    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // The digest of everything fed since the last reset; the object is reset afterwards.
    Digest finish();

private:
    void block(const std::uint8_t* p);

    std::array<std::uint32_t, 8> h_{};
    std::array<std::uint8_t, 64> buf_{};
    std::size_t used_ = 0;
    std::uint64_t total_ = 0;  // bytes fed
};

// Each byte as two lowercase hexadecimal digits, in order.
std::string hex_lower(const void* data, std::size_t size);
inline std::string hex_lower(const Sha256::Digest& d) { return hex_lower(d.data(), d.size()); }

// The SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

}  // namespace vl
