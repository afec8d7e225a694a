#include "vl-core/src/keys.h"

#include <array>
#include <cstddef>

#include "vl-core/src/text.h"

namespace vl {
namespace {

struct Alias {
    std::string_view text;  // ASCII letters in lower case
    std::string_view key;
};

constexpr Alias kAliases[] = {
    {"bs", "Backspace"},
    {"backspace", "Backspace"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"home", "Home"},
    {"end", "End"},
    {"pgup", "PgUp"},
    {"pageup", "PgUp"},
    {"page up", "PgUp"},
    {"pgdn", "PgDn"},
    {"pagedown", "PgDn"},
    {"page down", "PgDn"},
    {"ins", "Insert"},
    {"insert", "Insert"},
    {"del", "Delete"},
    {"delete", "Delete"},
    {"tab", "Tab"},
    {"esc", "Esc"},
    {"escape", "Esc"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"space", "Space"},
    {"пробел", "Space"},
    {"caps", "CapsLock"},
    {"capslock", "CapsLock"},
    {"caps lock", "CapsLock"},
    {"numlock", "NumLock"},
    {"num lock", "NumLock"},
    {"scrolllock", "ScrollLock"},
    {"scroll lock", "ScrollLock"},
    {"pause", "Pause"},
    {"break", "Pause"},
    {"prtsc", "PrintScreen"},
    {"printscreen", "PrintScreen"},
    {"print screen", "PrintScreen"},
    {"apps", "AppsKey"},
    {"menu", "AppsKey"},
    {"appskey", "AppsKey"},
    {"клавиша меню", "AppsKey"},
    {"ralt", "RAlt"},
    {"altgr", "RAlt"},
    {"right alt", "RAlt"},
    {"правый alt", "RAlt"},
    {"rctrl", "RCtrl"},
    {"rcontrol", "RCtrl"},
    {"right ctrl", "RCtrl"},
    {"правый ctrl", "RCtrl"},
    {"rshift", "RShift"},
    {"right shift", "RShift"},
    {"правый shift", "RShift"},
};

struct NamedKey {
    std::string_view key;
    std::uint32_t vk;
    std::string_view ru;
    std::string_view en;
};

// The 24 named keys with Windows' own codes and their display names.
constexpr std::array<NamedKey, 24> kNamedKeys{{
    {"Backspace", 0x08, "Backspace", "Backspace"},
    {"Tab", 0x09, "Tab", "Tab"},
    {"Enter", 0x0D, "Enter", "Enter"},
    {"Pause", 0x13, "Pause", "Pause"},
    {"CapsLock", 0x14, "Caps Lock", "Caps Lock"},
    {"Esc", 0x1B, "Esc", "Esc"},
    {"Space", 0x20, "Пробел", "Space"},
    {"PgUp", 0x21, "Page Up", "Page Up"},
    {"PgDn", 0x22, "Page Down", "Page Down"},
    {"End", 0x23, "End", "End"},
    {"Home", 0x24, "Home", "Home"},
    {"Left", 0x25, "стрелка влево", "Left arrow"},
    {"Up", 0x26, "стрелка вверх", "Up arrow"},
    {"Right", 0x27, "стрелка вправо", "Right arrow"},
    {"Down", 0x28, "стрелка вниз", "Down arrow"},
    {"PrintScreen", 0x2C, "Print Screen", "Print Screen"},
    {"Insert", 0x2D, "Insert", "Insert"},
    {"Delete", 0x2E, "Delete", "Delete"},
    {"AppsKey", 0x5D, "клавиша меню", "Menu key"},
    {"NumLock", 0x90, "Num Lock", "Num Lock"},
    {"ScrollLock", 0x91, "Scroll Lock", "Scroll Lock"},
    {"RShift", 0xA1, "правый Shift", "Right Shift"},
    {"RCtrl", 0xA3, "правый Ctrl", "Right Ctrl"},
    {"RAlt", 0xA5, "правый Alt", "Right Alt"},
}};

const NamedKey* find_named_key(std::string_view key) noexcept {
    for (const NamedKey& k : kNamedKeys)
        if (k.key == key) return &k;
    return nullptr;
}

// The number of a function key from the text after its "F": one optional "+", then
// decimal digits (leading zeros allowed) worth 1 to 24.
std::optional<unsigned> function_key_number(std::string_view digits) noexcept {
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (char ch : digits) {
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(ch - '0');
        if (value > 24) return std::nullopt;
    }
    if (value < 1) return std::nullopt;
    return value;
}

bool is_ascii_alnum(char ch) noexcept {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}


}  // namespace

std::optional<std::string> parse_key_name(std::string_view text) {
    const std::string_view trimmed = trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;

    std::string name(trimmed);
    for (char& ch : name)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    for (const Alias& a : kAliases)
        if (a.text == name) return std::string(a.key);

    for (char& ch : name)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (name.size() > 1 && name.front() == 'F') {
        if (function_key_number(std::string_view(name).substr(1))) return name;
        return std::nullopt;
    }
    if (name.size() == 1 && is_ascii_alnum(name.front())) return name;
    return std::nullopt;
}

std::string key_display_name(std::string_view key, std::string_view lang) {
    if (const NamedKey* k = find_named_key(key)) return std::string(lang == "en" ? k->en : k->ru);
    return std::string(key);
}

std::optional<std::uint32_t> key_to_vk(std::string_view key) noexcept {
    if (const NamedKey* k = find_named_key(key)) return k->vk;
    if (key.size() > 1 && key.front() == 'F') {
        if (auto n = function_key_number(key.substr(1))) return 111 + *n;
        return std::nullopt;
    }
    if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
        return static_cast<std::uint32_t>(key[0]);
    return std::nullopt;
}

bool is_known_key(std::string_view key) noexcept { return key_to_vk(key).has_value(); }

std::string_view shortcut_class(const Binding& b) noexcept {
    if (b.win) return "windows";
    const std::string_view k = b.key;
    if (b.ctrl && !b.alt && !b.shift) {
        if (k == "A") return "select_all";
        if (k == "C") return "copy";
        if (k == "V") return "paste";
        if (k == "X") return "cut";
        if (k == "Y") return "redo";
        if (k == "Z") return "undo";
        if (k == "S") return "save";
        if (k == "Esc") return "start";
    } else if (b.ctrl && b.shift && !b.alt) {
        if (k == "Esc") return "task_manager";
    } else if (b.ctrl && b.alt && !b.shift) {
        if (k == "Delete") return "security";
    } else if (b.alt && !b.ctrl && !b.shift) {
        if (k == "F4") return "close";
        if (k == "Space") return "window_menu";
        if (k == "Tab" || k == "Esc") return "switch";
    }
    return "typing";
}

std::uint64_t binding_chord(const Binding& b) noexcept {
    const auto vk = key_to_vk(b.key);
    if (!vk) return kChordUnset;
    return std::uint64_t{*vk} | std::uint64_t{b.ctrl} << 32 | std::uint64_t{b.alt} << 40 |
           std::uint64_t{b.shift} << 48 | std::uint64_t{b.win} << 56;
}

HotkeyChords hotkey_chords(const Keymap& keymap) noexcept {
    auto chord = [&](KeymapAction action) {
        auto it = keymap.find(action);
        return it == keymap.end() ? kChordUnset : binding_chord(it->second);
    };
    HotkeyChords chords;
    chords.fix_word = chord(KeymapAction::fix_word);
    chords.toggle_correction = chord(KeymapAction::toggle_correction);
    chords.dictate = chord(KeymapAction::dictate);
    chords.note = chord(KeymapAction::note);
    chords.translate = chord(KeymapAction::translate);
    chords.proofread = chord(KeymapAction::proofread);
    return chords;
}

}  // namespace vl
