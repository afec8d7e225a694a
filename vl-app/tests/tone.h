// Microphone input for the dictation tests: PCM16 at 24 kHz.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::test {

// `chunks` chunks of 100 ms of a quiet tone.
inline std::string quiet_tone(std::size_t chunks) {
    std::string out;
    for (std::size_t i = 0; i < chunks * 2400; ++i) {
        const auto v = static_cast<std::int16_t>(6000 * std::sin(i * 0.1));
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    }
    return out;
}

}  // namespace vl::test
