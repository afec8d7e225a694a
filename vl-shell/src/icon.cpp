#include "vl-shell/src/icon.h"

#include <cstdint>

namespace vl::shell {
namespace {

std::uint32_t le(std::string_view s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

}  // namespace

std::optional<IconImage> choose_ico_entry(std::string_view ico, int target) {
    // ICONDIR: reserved 0, type 1, count; then 16-byte entries.
    if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1) return std::nullopt;
    const std::uint32_t count = le(ico, 4, 2);
    if (count == 0 || ico.size() < 6 + 16 * static_cast<std::size_t>(count)) return std::nullopt;
    int best = -1, best_w = 0;    // narrowest entry at least target wide
    int widest = -1, widest_w = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + 16 * i;
        const int w = le(ico, e, 1) == 0 ? 256 : static_cast<int>(le(ico, e, 1));
        if (w >= target && (best < 0 || w < best_w)) {
            best = static_cast<int>(i);
            best_w = w;
        }
        if (widest < 0 || w >= widest_w) {
            widest = static_cast<int>(i);
            widest_w = w;
        }
    }
    const int chosen = best >= 0 ? best : widest;
    const std::size_t e = 6 + 16 * static_cast<std::size_t>(chosen);
    const std::uint32_t size = le(ico, e + 8, 4);
    const std::uint32_t offset = le(ico, e + 12, 4);
    if (size == 0 || offset > ico.size() || size > ico.size() - offset) return std::nullopt;
    IconImage image;
    image.width = le(ico, e, 1) == 0 ? 256 : le(ico, e, 1);
    image.height = le(ico, e + 1, 1) == 0 ? 256 : le(ico, e + 1, 1);
    image.bytes.assign(ico.begin() + offset, ico.begin() + offset + size);
    return image;
}

}  // namespace vl::shell
