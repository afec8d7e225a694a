// The control characters the simulated consoles (velmora-cli desktop, the Linux velmora)
// take as key chords in the typed text: the fix_word and toggle_correction hotkeys as
// the runtime has them bound, and Ctrl+Z. The characters are those Ctrl+F, Ctrl+T and
// Ctrl+Z type in a terminal.
#pragma once

#include <cstdint>
#include <iterator>
#include <optional>

#include "vl-core/src/keys.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::sys {

inline constexpr char32_t kConsoleFixWord = 0x06;          // Ctrl+F
inline constexpr char32_t kConsoleToggleCorrection = 0x14;  // Ctrl+T
inline constexpr char32_t kConsoleCtrlZ = 0x1A;            // Ctrl+Z

// The chord one of the three characters stands for, or none for any other character.
inline std::optional<std::uint64_t> console_chord(char32_t c, const HotkeyChords& hotkeys) noexcept {
    if (c == kConsoleFixWord) return hotkeys.fix_word;
    if (c == kConsoleToggleCorrection) return hotkeys.toggle_correction;
    if (c == kConsoleCtrlZ) return std::uint64_t{'Z'} | (std::uint64_t{1} << 32);
    return std::nullopt;
}

// Presses the chord physically: its modifiers down (left-hand keys), the key tapped,
// the modifiers up again. False for an unset chord, which presses nothing.
inline bool press_chord(SimDesktop& desktop, std::uint64_t chord) {
    if (!chord_is_set(chord)) return false;
    const auto vk = static_cast<std::uint16_t>(chord_vk(chord));
    if (vk == 0) return false;
    // Ctrl, Alt, Shift, Win: the byte of each in the chord and its left-hand key.
    constexpr struct {
        unsigned shift;
        std::uint16_t vk;
    } kMods[] = {{32, 0xA2}, {40, 0xA4}, {48, 0xA0}, {56, 0x5B}};
    for (const auto& m : kMods)
        if (((chord >> m.shift) & 0xFF) != 0) desktop.key_down(m.vk, m.vk == 0x5B);
    desktop.tap(vk);
    for (auto it = std::rbegin(kMods); it != std::rend(kMods); ++it)
        if (((chord >> it->shift) & 0xFF) != 0) desktop.key_up(it->vk, it->vk == 0x5B);
    return true;
}

}  // namespace vl::sys
