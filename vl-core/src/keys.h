// Key names of the hotkeys: the canonical names and the English and Russian words the
// user may type for them, their display names, their Windows virtual-key codes, the
// Windows shortcut a binding would take over, and the packed chords the keyboard hook
// compares with every key press.
//
// Canonical key names: "Backspace", "Tab", "Enter", "Pause", "CapsLock", "Esc",
// "Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down", "PrintScreen",
// "Insert", "Delete", "AppsKey", "NumLock", "ScrollLock", "RShift", "RCtrl", "RAlt";
// "F1".."F24" (as typed once upper-cased, so "F05" stays "F05"); one letter A-Z or one
// digit 0-9. Left-hand Ctrl, Alt, Shift and the Win keys are modifier flags only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vl-core/src/keymap.h"

namespace vl {

// The canonical key name for a typed key name or alias ("caps lock", "AltGr", "f12",
// "пробел"), or nullopt. Latin letters match in any case, Cyrillic aliases only in
// lower case.
std::optional<std::string> parse_key_name(std::string_view text);

// The name shown in the interface: English for "en", Russian for any other code;
// keys without a display name (F-keys, letters, digits) show as they are.
std::string key_display_name(std::string_view key, std::string_view lang);

// The Windows virtual-key code of a canonical key name; nullopt for anything else
// (lower-case letters included).
std::optional<std::uint32_t> key_to_vk(std::string_view key) noexcept;

// Whether `key` is a canonical key name.
bool is_known_key(std::string_view key) noexcept;

// The Windows shortcut a binding would take over: "window_menu", "close", "switch",
// "start", "save", "select_all", "redo", "undo", "cut", "paste", "copy",
// "task_manager", "security", "windows" (any binding with Win), or "typing" for
// everything else (the key types or moves the caret).
std::string_view shortcut_class(const Binding& binding) noexcept;

// The six bindings packed for the keyboard hook. One chord: virtual-key code in bits
// 0-31, then one byte each for Ctrl (32), Alt (40), Shift (48) and Win (56), each 0 or
// 1; a Win byte of 2 marks the chord unset, and an unset chord matches no key press.
struct HotkeyChords {
    std::uint64_t fix_word = 0;
    std::uint64_t toggle_correction = 0;
    std::uint64_t dictate = 0;
    std::uint64_t note = 0;
    std::uint64_t translate = 0;
    std::uint64_t proofread = 0;

    bool operator==(const HotkeyChords&) const = default;
};

inline constexpr std::uint64_t kChordUnset = std::uint64_t{2} << 56;

inline constexpr bool chord_is_set(std::uint64_t chord) noexcept { return (chord >> 56) != 2; }
// Marks a chord unset (a switched-off feature) by setting its top byte to 2.
inline constexpr std::uint64_t unset_chord(std::uint64_t chord) noexcept {
    return (chord & ~(std::uint64_t{0xFF} << 56)) | kChordUnset;
}
inline constexpr std::uint32_t chord_vk(std::uint64_t chord) noexcept { return static_cast<std::uint32_t>(chord); }

// Packs one binding; kChordUnset when its key has no virtual-key code.
std::uint64_t binding_chord(const Binding& binding) noexcept;
// The chords of the six actions; an action missing from the keymap is unset.
HotkeyChords hotkey_chords(const Keymap& keymap) noexcept;

}  // namespace vl
