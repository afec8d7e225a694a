#include "vl-core/src/keymap.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "vl-core/src/keys.h"

namespace vl {
namespace {

using A = KeymapAction;

// The binding text of a parse, or "-" when the text is no binding.
std::string parsed(const std::string& text) {
    auto b = parse_binding(text);
    return b ? binding_text(*b) : "-";
}

Binding must_parse(const char* text) {
    auto b = parse_binding(text);
    EXPECT_TRUE(b) << text;
    return b.value_or(Binding{});
}

TEST(ParseBinding, PlusAndSymbolForms) {
    const std::pair<const char*, const char*> cases[] = {
        {" ctrl+alt+t ", "Ctrl+Alt+T"},
        {"CONTROL+alt+T", "Ctrl+Alt+T"},
        {"Alt+Ctrl+t", "Ctrl+Alt+T"},
        {"^!t", "Ctrl+Alt+T"},
        {"!^T", "Ctrl+Alt+T"},
        {"Ctrl + T", "-"},
        {"Ctrl +T", "-"},
        {"Ctrl+ T", "Ctrl+T"},  // the key piece is trimmed like any key name
        {"+F5", "Shift+F5"},
        {"#^F5", "Ctrl+Win+F5"},
        {"$~*F8", "F8"},
        {"*~$*F8", "F8"},
        {"~^F8", "Ctrl+F8"},
        {"caps lock", "CapsLock"},
        {"Ctrl+caps", "Ctrl+CapsLock"},
        {"Ctrl+пробел", "Ctrl+Space"},
        {"Ctrl+Пробел", "-"},
        {"^пробел", "Ctrl+Space"},
        {"Ctrl+", "-"},
        {"Ctrl++A", "-"},
        {"^!", "-"},
        {"^+", "-"},
        {"+", "-"},
        {"++", "-"},
        {"", "-"},
        {"  ", "-"},
        {"$$", "-"},
        {"Win+Ctrl+x", "Ctrl+Win+X"},
        {"ctrl+ctrl+x", "Ctrl+X"},
        {"Shift+Alt+Win+Control+Page Down", "Ctrl+Alt+Shift+Win+PgDn"},
        {"f1", "F1"},
        {"F01", "F01"},
        {"Ctrl+F01", "Ctrl+F01"},
        {"F25", "-"},
        {"F0", "-"},
        {"Ctrl+F25", "-"},
        {"Hyper+A", "-"},
        {"LCtrl+A", "-"},
        {"Ctrl+Alt", "-"},
        {"CapsLock", "CapsLock"},
        {"RAlt", "RAlt"},
        {"Ctrl+RAlt", "Ctrl+RAlt"},
        {"^F+5", "Ctrl+F+5"},  // the "+" stays in the key name, and its text reads back
        {"Ctrl+F+5", "Ctrl+F+5"},
        {"F+5", "F+5"},
        {"alt+f+05", "Alt+F+05"},
        {"Ctrl+F+", "-"},
        {"Ctrl+F+5+Alt", "-"},
        {"Ctrl+F+25", "-"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parsed(text), expected) << '"' << text << '"';
}

TEST(ParseBinding, WinCtrlXFields) {
    const Binding b = must_parse("Win+Ctrl+x");
    EXPECT_EQ(b, (Binding{"X", true, false, false, true}));
}

TEST(ParseBinding, BindingTextRoundTrips) {
    // Every canonical key with every set of modifiers reads back as the same binding.
    for (const char* key : {"F+5", "F+05", "F05", "F", "Space", "PgDn", "RAlt", "7"}) {
        for (unsigned mods = 0; mods < 16; ++mods) {
            const Binding b{key, (mods & 1) != 0, (mods & 2) != 0, (mods & 4) != 0, (mods & 8) != 0};
            EXPECT_EQ(parse_binding(binding_text(b)), b) << binding_text(b);
        }
    }
    for (A a : kKeymapActions) {
        for (const Binding& b : preset_bindings(a)) {
            EXPECT_EQ(parse_binding(binding_text(b)), b) << binding_text(b);
            std::ostringstream out;
            write_binding(out, b);
            EXPECT_EQ(out.str(), binding_text(b));
        }
    }
}

TEST(BindingDisplayText, ModifiersStayKeyFollowsLanguage) {
    EXPECT_EQ(binding_display_text(must_parse("Ctrl+CapsLock"), "ru"), "Ctrl + Caps Lock");
    EXPECT_EQ(binding_display_text(must_parse("Ctrl+CapsLock"), "en"), "Ctrl + Caps Lock");
    EXPECT_EQ(binding_display_text(must_parse("Ctrl+Shift+F9"), "en"), "Ctrl + Shift + F9");
    EXPECT_EQ(binding_display_text(must_parse("RAlt"), "ru"), "правый Alt");
    EXPECT_EQ(binding_display_text(must_parse("RAlt"), "en"), "Right Alt");
    EXPECT_EQ(binding_display_text(must_parse("Alt+Win+Space"), "fr"), "Alt + Win + Пробел");
    EXPECT_EQ(keymap_binding(default_keymap(), "en", A::toggle_correction), "Ctrl + Pause");
    EXPECT_EQ(keymap_binding(default_keymap(), "ru", A::dictate), "Caps Lock");
    EXPECT_EQ(keymap_binding(Keymap{}, "ru", A::dictate), "");
}

TEST(KeymapActions, NamesAndDefaults) {
    EXPECT_EQ(action_from_name("dictate"), A::dictate);
    EXPECT_EQ(action_from_name("toggle_correction"), A::toggle_correction);
    EXPECT_EQ(action_from_name("Dictate"), A::none);
    EXPECT_EQ(action_from_name("fix_word "), A::none);
    EXPECT_EQ(action_from_name(""), A::none);
    EXPECT_EQ(static_cast<unsigned>(A::none), 255u);

    const KeySettings expected{{"dictate", "CapsLock"},        {"fix_word", "Pause"},
                               {"note", "Ctrl+CapsLock"},      {"proofread", "Ctrl+F7"},
                               {"toggle_correction", "Ctrl+Pause"}, {"translate", "Ctrl+F8"}};
    EXPECT_EQ(keymap_to_settings(default_keymap()), expected);

    const std::size_t preset_counts[] = {10, 5, 8, 7, 7, 4};
    for (A a : kKeymapActions) {
        const auto presets = preset_bindings(a);
        ASSERT_EQ(presets.size(), preset_counts[static_cast<int>(a)]) << action_name(a);
        EXPECT_EQ(presets.front(), default_binding(a));
        EXPECT_TRUE(is_default_binding(default_keymap(), a));
        for (const Binding& b : presets) EXPECT_TRUE(is_known_key(b.key)) << binding_text(b);
    }
    EXPECT_TRUE(preset_bindings(A::none).empty());
}

struct CheckCase {
    A action;
    const char* binding;
    BindingCheck expected;
};

TEST(FindBindingConflict, RefusalsInOrder) {
    const Keymap keymap = default_keymap();
    const CheckCase cases[] = {
        {A::translate, "Ctrl+C", kBindingSystem},
        {A::translate, "Ctrl+Shift+C", kBindingAccepted},
        {A::translate, "Win+F9", kBindingSystem},
        {A::translate, "Ctrl+Win+Q", kBindingSystem},
        {A::translate, "Up", kBindingSystem},
        {A::translate, "Shift+Up", kBindingSystem},
        {A::translate, "Shift+Enter", kBindingSystem},
        {A::translate, "Alt+Space", kBindingSystem},
        {A::translate, "Ctrl+Alt+Delete", kBindingSystem},
        {A::translate, "Ctrl+Shift+Esc", kBindingSystem},
        {A::translate, "Alt+F4", kBindingSystem},
        {A::translate, "Ctrl+Up", kBindingAccepted},
        {A::translate, "Alt+Up", kBindingAccepted},
        {A::translate, "A", kBindingLetter},
        {A::translate, "Shift+A", kBindingLetter},
        {A::translate, "5", kBindingLetter},
        {A::translate, "Space", kBindingLetter},
        {A::translate, "Shift+Space", kBindingLetter},
        {A::translate, "Alt+A", kBindingAccepted},
        {A::translate, "Ctrl+F8", kBindingAccepted},  // its own binding
        {A::translate, "Ctrl+F7", static_cast<BindingCheck>(A::proofread)},
        {A::translate, "Pause", static_cast<BindingCheck>(A::fix_word)},
        {A::dictate, "Ctrl+CapsLock", kBindingSingle},
        {A::dictate, "Shift+F8", kBindingSingle},
        {A::dictate, "Win+F8", kBindingSingle},
        {A::dictate, "A", kBindingSingle},
        {A::dictate, "Space", kBindingSingle},
        {A::dictate, "Enter", kBindingSingle},
        {A::dictate, "Tab", kBindingSingle},
        {A::dictate, "Up", kBindingSystem},
        {A::dictate, "RAlt", kBindingAccepted},
        {A::dictate, "Pause", static_cast<BindingCheck>(A::fix_word)},
        {A::note, "F8", kBindingAccepted},
        {A::fix_word, "Ctrl+Pause", static_cast<BindingCheck>(A::toggle_correction)},
    };
    for (const CheckCase& c : cases)
        EXPECT_EQ(find_binding_conflict(keymap, c.action, must_parse(c.binding)), c.expected)
            << action_name(c.action) << " " << c.binding;

    // Keys that are no canonical name, such as a lower-case letter or an unknown name.
    EXPECT_EQ(find_binding_conflict(keymap, A::translate, Binding{"a", true}), kBindingUnknown);
    EXPECT_EQ(find_binding_conflict(keymap, A::dictate, Binding{"capslock"}), kBindingUnknown);
    EXPECT_EQ(find_binding_conflict(keymap, A::translate, Binding{"", true}), kBindingUnknown);
    EXPECT_EQ(find_binding_conflict(keymap, A::translate, Binding{"F+9", true}), kBindingAccepted);
}

TEST(FindBindingConflict, CheckNames) {
    EXPECT_EQ(binding_check_name(0), "taken");
    EXPECT_EQ(binding_check_name(5), "taken");
    EXPECT_EQ(binding_check_name(kBindingSystem), "system");
    EXPECT_EQ(binding_check_name(kBindingLetter), "letter");
    EXPECT_EQ(binding_check_name(kBindingSingle), "single");
    EXPECT_EQ(binding_check_name(kBindingUnknown), "unknown");
    EXPECT_EQ(binding_check_name(kBindingNoSwap), "noswap");
    EXPECT_EQ(binding_check_name(static_cast<BindingCheck>(kBindingNoSwap + 5)), "noswap");
    EXPECT_EQ(binding_check_name(static_cast<BindingCheck>(kBindingNoSwap + 6)), "");
    EXPECT_EQ(binding_check_name(kBindingAccepted), "");
    // Both kinds of "already held" name the holder; no other check does.
    EXPECT_EQ(binding_holder(2), A::translate);
    EXPECT_EQ(binding_holder(static_cast<BindingCheck>(kBindingNoSwap + 1)), A::note);
    for (BindingCheck other : {kBindingSystem, kBindingLetter, kBindingSingle, kBindingUnknown,
                               static_cast<BindingCheck>(kBindingNoSwap + 6), kBindingAccepted})
        EXPECT_EQ(binding_holder(other), A::none) << int(other);
}

TEST(RebindAction, WithAndWithoutSwap) {
    Keymap keymap = default_keymap();
    const Keymap before = keymap;
    EXPECT_EQ(rebind_action(keymap, A::translate, must_parse("Ctrl+F7"), false), static_cast<BindingCheck>(A::proofread));
    EXPECT_EQ(keymap, before);

    EXPECT_EQ(rebind_action(keymap, A::translate, must_parse("Ctrl+F7"), true), kBindingAccepted);
    EXPECT_EQ(binding_text(keymap.at(A::translate)), "Ctrl+F7");
    EXPECT_EQ(binding_text(keymap.at(A::proofread)), "Ctrl+F8");
    EXPECT_FALSE(is_default_binding(keymap, A::translate));

    // Refusals stand even with swap set, and change nothing.
    const Keymap swapped = keymap;
    EXPECT_EQ(rebind_action(keymap, A::translate, must_parse("Ctrl+V"), true), kBindingSystem);
    EXPECT_EQ(rebind_action(keymap, A::translate, must_parse("Q"), true), kBindingLetter);
    EXPECT_EQ(rebind_action(keymap, A::dictate, must_parse("Ctrl+F7"), true), kBindingSingle);
    EXPECT_EQ(rebind_action(keymap, A::translate, Binding{"Nope", true}, true), kBindingUnknown);
    EXPECT_EQ(keymap, swapped);

    EXPECT_EQ(rebind_action(keymap, A::translate, must_parse("Ctrl+Alt+T"), false), kBindingAccepted);
    EXPECT_EQ(binding_text(keymap.at(A::translate)), "Ctrl+Alt+T");

    // A swap that would hand dictation a binding it refuses cannot be done (stored, it
    // would be undone at the next read of the settings), and the first answer already
    // says so, so that no swap is offered.
    EXPECT_EQ(rebind_action(keymap, A::dictate, must_parse("RAlt"), false), kBindingAccepted);
    const Keymap before_swap = keymap;
    for (bool swap : {false, true}) {
        EXPECT_EQ(rebind_action(keymap, A::note, must_parse("RAlt"), swap), kBindingNoSwap + int(A::dictate)) << swap;
        EXPECT_EQ(keymap, before_swap);
    }
    // Handing dictation a single key that does not type is a swap like any other.
    EXPECT_EQ(rebind_action(keymap, A::fix_word, must_parse("RAlt"), true), kBindingAccepted);
    EXPECT_EQ(binding_text(keymap.at(A::fix_word)), "RAlt");
    EXPECT_EQ(binding_text(keymap.at(A::dictate)), "Pause");
    EXPECT_EQ(keymap_from_settings(keymap_to_settings(keymap)), keymap);

    reset_keymap(keymap);
    EXPECT_EQ(keymap, default_keymap());
}

struct SettingsCase {
    const char* name;
    KeySettings stored;
    KeySettings expected_changes;  // entries that differ from the defaults
};

TEST(KeymapFromSettings, RepairsBadAndClashingBindings) {
    const SettingsCase cases[] = {
        {"empty", {}, {}},
        {"unknown names ignored", {{"Dictate", "F9"}, {"other", "F10"}}, {}},
        {"system binding", {{"translate", "Ctrl+C"}}, {}},
        {"unparsable", {{"translate", "Ctrl + F9"}, {"note", ""}}, {}},
        {"unknown key", {{"fix_word", "Hyper"}}, {}},
        {"letter", {{"fix_word", "Q"}}, {}},
        {"dictate with modifier", {{"dictate", "Ctrl+F9"}}, {}},
        {"lower id keeps a shared binding", {{"note", "F9"}, {"translate", "F9"}}, {{"note", "F9"}}},
        {"mover gives way", {{"proofread", "Ctrl+F8"}}, {}},
        {"default holder wins", {{"note", "Ctrl+F8"}}, {}},
        {"fix_word on toggle's default", {{"fix_word", "Ctrl+Pause"}}, {}},
        {"valid changes kept",
         {{"dictate", "F9"}, {"note", "Shift+F9"}, {"translate", "^!t"}, {"fix_word", "ScrollLock"}},
         {{"dictate", "F9"}, {"note", "Shift+F9"}, {"translate", "Ctrl+Alt+T"}, {"fix_word", "ScrollLock"}}},
        {"chain of clashes",
         {{"dictate", "Pause"}, {"fix_word", "Ctrl+Pause"}, {"toggle_correction", "Ctrl+F7"}},
         {}},  // each step hands the clash on until every action is back on its default
    };
    for (const SettingsCase& c : cases) {
        KeySettings expected = keymap_to_settings(default_keymap());
        for (const auto& [name, text] : c.expected_changes) expected[name] = text;
        const Keymap keymap = keymap_from_settings(c.stored);
        EXPECT_EQ(keymap_to_settings(keymap), expected) << c.name;
        ASSERT_EQ(keymap.size(), 6u) << c.name;
        for (A a : kKeymapActions)
            EXPECT_EQ(find_binding_conflict(keymap, a, keymap.at(a)), kBindingAccepted) << c.name << " " << action_name(a);
    }
}

TEST(KeymapFromSettings, RoundTripsThroughSettings) {
    Keymap keymap = default_keymap();
    ASSERT_EQ(rebind_action(keymap, A::translate, must_parse("Ctrl+Shift+F9"), false), kBindingAccepted);
    ASSERT_EQ(rebind_action(keymap, A::dictate, must_parse("F6"), false), kBindingAccepted);
    ASSERT_EQ(rebind_action(keymap, A::proofread, must_parse("^F+5"), false), kBindingAccepted);
    ASSERT_EQ(rebind_action(keymap, A::fix_word, must_parse("F+11"), false), kBindingAccepted);
    EXPECT_EQ(keymap_from_settings(keymap_to_settings(keymap)), keymap);
}

TEST(KeymapFromLegacy, DerivesNoteAndToggle) {
    using Opt = std::optional<std::string>;
    struct LegacyCase {
        Opt dictation, translation, proofreading, manual;
        KeySettings expected_changes;
    };
    const LegacyCase cases[] = {
        {"F9", "Ctrl+F9", std::nullopt, "ScrollLock",
         {{"dictate", "F9"}, {"note", "Shift+F9"}, {"translate", "Ctrl+F9"}, {"fix_word", "ScrollLock"},
          {"toggle_correction", "Ctrl+ScrollLock"}}},
        {"F9", std::nullopt, std::nullopt, std::nullopt, {{"dictate", "F9"}, {"note", "Ctrl+F9"}}},
        {"RCtrl", std::nullopt, std::nullopt, std::nullopt, {{"dictate", "RCtrl"}, {"note", "Shift+RCtrl"}}},
        {"RShift", std::nullopt, "Ctrl+RShift", std::nullopt, {{"dictate", "RShift"}, {"proofread", "Ctrl+RShift"}}},
        {"Ctrl+F9", std::nullopt, std::nullopt, std::nullopt, {{"note", "Ctrl+F9"}}},
        {"F9", "Ctrl+F9", "Shift+F9", std::nullopt,
         {{"dictate", "F9"}, {"translate", "Ctrl+F9"}, {"proofread", "Shift+F9"}}},
        {"garbage key", "Ctrl+C", "", "Pause", {}},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
    };
    for (const LegacyCase& c : cases) {
        KeySettings expected = keymap_to_settings(default_keymap());
        for (const auto& [name, text] : c.expected_changes) expected[name] = text;
        EXPECT_EQ(keymap_to_settings(keymap_from_legacy(c.dictation, c.translation, c.proofreading, c.manual)), expected)
            << c.dictation.value_or("(none)");
    }
}

TEST(KeymapFromLegacy, ReadsTheOldSettingsKeys) {
    const LegacyIni ini{{"Voice.Hotkey", "F9"},
                        {"Translate.Hotkey", "Ctrl+F9"},
                        {"Correction.ManualKey", "ScrollLock"},
                        {"Voice.Other", "F10"}};
    const KeySettings keys = keymap_to_settings(keymap_from_legacy(ini));
    EXPECT_EQ(keys.at("dictate"), "F9");
    EXPECT_EQ(keys.at("note"), "Shift+F9");
    EXPECT_EQ(keys.at("translate"), "Ctrl+F9");
    EXPECT_EQ(keys.at("proofread"), "Ctrl+F7");
    EXPECT_EQ(keys.at("fix_word"), "ScrollLock");
    EXPECT_EQ(keys.at("toggle_correction"), "Ctrl+ScrollLock");
}

}  // namespace
}  // namespace vl
