#include "vl-core/src/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "vl-core/src/keymap.h"

namespace vl {
namespace {

struct NameCase {
    std::string text;
    std::optional<std::string> key;
};

TEST(ParseKeyName, AliasesFunctionKeysAndSingleCharacters) {
    const NameCase cases[] = {
        {"  Caps Lock\t", "CapsLock"},
        {"\u00A0caps\u3000", "CapsLock"},
        {"PAGE DOWN", "PgDn"},
        {"PageUp", "PgUp"},
        {"AltGr", "RAlt"},
        {"Break", "Pause"},
        {"Menu", "AppsKey"},
        {"BS", "Backspace"},
        {"return", "Enter"},
        {"Escape", "Esc"},
        {"PrtSc", "PrintScreen"},
        {"Right Ctrl", "RCtrl"},
        {"RControl", "RCtrl"},
        {"right shift", "RShift"},
        {"пробел", "Space"},
        {"Пробел", std::nullopt},
        {"клавиша меню", "AppsKey"},
        {"правый Alt", "RAlt"},
        {"Правый alt", std::nullopt},
        {"правый ctrl", "RCtrl"},
        {"правый SHIFT", "RShift"},
        {"f12", "F12"},
        {"F1", "F1"},
        {"F24", "F24"},
        {"F05", "F05"},
        {"f+5", "F+5"},
        {"F25", std::nullopt},
        {"F0", std::nullopt},
        {"F00", std::nullopt},
        {"F-5", std::nullopt},
        {"F+", std::nullopt},
        {"F++5", std::nullopt},
        {"F99999999999999999999", std::nullopt},
        {"F", "F"},
        {"f", "F"},
        {"5", "5"},
        {"x", "X"},
        {"é", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Ctrl", std::nullopt},
        {"LShift", std::nullopt},
        {"Win", std::nullopt},
        {"CapsLock", "CapsLock"},
        {"Space", "Space"},
    };
    for (const NameCase& c : cases) EXPECT_EQ(parse_key_name(c.text), c.key) << '"' << c.text << '"';
}

TEST(ParseKeyName, EveryCanonicalNameParsesToItself) {
    for (const char* key : {"Backspace", "Tab", "Enter", "Pause", "CapsLock", "Esc", "Space", "PgUp", "PgDn", "End",
                            "Home", "Left", "Up", "Right", "Down", "PrintScreen", "Insert", "Delete", "AppsKey",
                            "NumLock", "ScrollLock", "RShift", "RCtrl", "RAlt", "F7", "Q", "0"}) {
        EXPECT_EQ(parse_key_name(key), std::optional<std::string>(key)) << key;
        EXPECT_TRUE(is_known_key(key)) << key;
    }
}

TEST(KeyDisplayName, EnglishForEnRussianOtherwise) {
    EXPECT_EQ(key_display_name("RAlt", "ru"), "правый Alt");
    EXPECT_EQ(key_display_name("RAlt", "en"), "Right Alt");
    EXPECT_EQ(key_display_name("RAlt", "de"), "правый Alt");
    EXPECT_EQ(key_display_name("RAlt", "EN"), "правый Alt");
    EXPECT_EQ(key_display_name("RAlt", ""), "правый Alt");
    EXPECT_EQ(key_display_name("Space", "ru"), "Пробел");
    EXPECT_EQ(key_display_name("Up", "en"), "Up arrow");
    EXPECT_EQ(key_display_name("Left", "ru"), "стрелка влево");
    EXPECT_EQ(key_display_name("AppsKey", "en"), "Menu key");
    EXPECT_EQ(key_display_name("PgDn", "ru"), "Page Down");
    for (const char* lang : {"ru", "en", "de"}) {
        EXPECT_EQ(key_display_name("F7", lang), "F7");
        EXPECT_EQ(key_display_name("A", lang), "A");
    }
}

TEST(KeyToVk, WindowsCodes) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"Backspace", 0x08},  {"Enter", 0x0D},    {"Pause", 0x13},   {"CapsLock", 0x14}, {"Space", 0x20},
        {"PgUp", 0x21},       {"Down", 0x28},     {"PrintScreen", 0x2C}, {"Delete", 0x2E}, {"AppsKey", 0x5D},
        {"NumLock", 0x90},    {"ScrollLock", 0x91}, {"RShift", 0xA1}, {"RCtrl", 0xA3},   {"RAlt", 0xA5},
        {"F1", 0x70},         {"F24", 0x87},      {"F05", 0x74},     {"F+5", 0x74},      {"F", 0x46},
        {"Z", 0x5A},          {"0", 0x30},        {"9", 0x39},       {"a", std::nullopt}, {"F25", std::nullopt},
        {"F0", std::nullopt}, {"", std::nullopt}, {"capslock", std::nullopt}, {"Ctrl", std::nullopt},
        {"F4294967301", std::nullopt},
    };
    for (const auto& [key, vk] : cases) EXPECT_EQ(key_to_vk(key), vk) << key;
}

Binding bind(const char* key, bool ctrl = false, bool alt = false, bool shift = false, bool win = false) {
    return Binding{key, ctrl, alt, shift, win};
}

TEST(ShortcutClass, ExactModifiersOnly) {
    const std::pair<Binding, const char*> cases[] = {
        {bind("A", true), "select_all"},
        {bind("C", true), "copy"},
        {bind("V", true), "paste"},
        {bind("X", true), "cut"},
        {bind("Y", true), "redo"},
        {bind("Z", true), "undo"},
        {bind("S", true), "save"},
        {bind("Esc", true), "start"},
        {bind("Esc", true, false, true), "task_manager"},
        {bind("Delete", true, true), "security"},
        {bind("F4", false, true), "close"},
        {bind("Space", false, true), "window_menu"},
        {bind("Tab", false, true), "switch"},
        {bind("Esc", false, true), "switch"},
        {bind("A", false, false, false, true), "windows"},
        {bind("F8", true, true, true, true), "windows"},
        {bind("A", true, false, true), "typing"},
        {bind("Delete", true, true, true), "typing"},
        {bind("F4", true, true), "typing"},
        {bind("Up"), "typing"},
        {bind("C"), "typing"},
    };
    for (const auto& [b, cls] : cases) EXPECT_EQ(shortcut_class(b), cls) << binding_text(b);
}

TEST(HotkeyChords, DefaultKeymapInChordOrder) {
    const HotkeyChords c = hotkey_chords(default_keymap());
    EXPECT_EQ(c.fix_word, 0x13u);
    EXPECT_EQ(c.toggle_correction, 0x13u | 1ull << 32);
    EXPECT_EQ(c.dictate, 0x14u);
    EXPECT_EQ(c.note, 0x14u | 1ull << 32);
    EXPECT_EQ(c.translate, 0x77u | 1ull << 32);
    EXPECT_EQ(c.proofread, 0x76u | 1ull << 32);
    for (std::uint64_t chord : {c.fix_word, c.toggle_correction, c.dictate, c.note, c.translate, c.proofread})
        EXPECT_TRUE(chord_is_set(chord));
}

TEST(HotkeyChords, PackingAndUnset) {
    EXPECT_EQ(binding_chord(bind("A", true, true, true, true)), 0x41ull | 1ull << 32 | 1ull << 40 | 1ull << 48 | 1ull << 56);
    EXPECT_EQ(binding_chord(bind("a", true, true, true, true)), 0x0200000000000000ull);
    EXPECT_EQ(binding_chord(bind("")), kChordUnset);
    EXPECT_FALSE(chord_is_set(kChordUnset));

    Keymap keymap = default_keymap();
    keymap[KeymapAction::translate] = bind("nokey", true);
    keymap.erase(KeymapAction::proofread);
    const HotkeyChords c = hotkey_chords(keymap);
    EXPECT_EQ(c.translate, kChordUnset);
    EXPECT_EQ(c.proofread, kChordUnset);
    EXPECT_EQ(c.dictate, 0x14u);

    // Switching a feature off keeps the key but marks the chord unset.
    const std::uint64_t off = unset_chord(c.note);
    EXPECT_FALSE(chord_is_set(off));
    EXPECT_EQ(chord_vk(off), 0x14u);
    EXPECT_EQ(off >> 56, 2u);
    EXPECT_EQ(unset_chord(binding_chord(bind("A", false, false, false, true))) >> 56, 2u);
}

}  // namespace
}  // namespace vl
