#include "vl-shell/src/instance.h"

#include <cstdint>

namespace vl::shell {
namespace {

void put(std::string& out, const std::string& text) {
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += text;
}

bool take(const std::string& in, std::size_t& at, std::string& out) {
    if (in.size() - at < 4) return false;
    std::uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    if (in.size() - at < n) return false;
    out.assign(in, at, n);
    at += n;
    return true;
}

}  // namespace

std::string encode_launch(const Launch& launch) {
    std::string out;
    put(out, launch.cwd);
    put(out, std::to_string(launch.args.size()));
    for (const auto& a : launch.args) put(out, a);
    return out;
}

bool decode_launch(const std::string& bytes, Launch& out) {
    std::size_t at = 0;
    std::string count;
    Launch l;
    if (!take(bytes, at, l.cwd) || !take(bytes, at, count)) return false;
    std::size_t n = 0;
    try {
        n = std::stoul(count);
    } catch (const std::exception&) {
        return false;
    }
    if (n > bytes.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        std::string a;
        if (!take(bytes, at, a)) return false;
        l.args.push_back(std::move(a));
    }
    if (at != bytes.size()) return false;
    out = std::move(l);
    return true;
}

}  // namespace vl::shell
