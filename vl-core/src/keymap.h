// The hotkey keymap: the six hotkey actions, their key bindings, the two text forms of
// a binding, the default and preset bindings, the checks that refuse a binding and the
// conversions to and from the settings' "keys" map (action name -> binding text) and
// the previous version's hotkey values. Key names themselves live in keys.h.
//
// Nothing here keeps state; every function is safe on any thread.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// The hotkey actions; the ids are fixed and the names are the keys of the settings map.
enum class KeymapAction : std::uint8_t {
    dictate = 0,            // "dictate": voice dictation
    note = 1,               // "note": voice note
    translate = 2,          // "translate": translate the selected text
    proofread = 3,          // "proofread": smart fix of the selected text
    fix_word = 4,           // "fix_word": retype the last word in the other layout
    toggle_correction = 5,  // "toggle_correction": switch correction on or off
    none = 255,             // no action
};

inline constexpr KeymapAction kKeymapActions[] = {
    KeymapAction::dictate,   KeymapAction::note,     KeymapAction::translate,
    KeymapAction::proofread, KeymapAction::fix_word, KeymapAction::toggle_correction,
};

// A key combination: a canonical key name ("CapsLock", "F8", "A"; see keys.h) and the
// modifiers that must be held. Keys compare byte for byte.
struct Binding {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool win = false;

    bool operator==(const Binding&) const = default;
};

// Action -> binding, iterated in ascending action id. Every keymap built here holds all
// six actions.
using Keymap = std::map<KeymapAction, Binding>;

// The stored form of a keymap in the settings: action name -> binding text. Names other
// than the six action names are ignored when it is read.
using KeySettings = std::map<std::string, std::string>;

// The previous version's settings: "Section.Key" -> value.
using LegacyIni = std::map<std::string, std::string>;

// Result of checking a binding for an action: 0..5 is the id of the action that already
// holds it ("taken"), then the refusals below, or kBindingAccepted.
using BindingCheck = std::uint8_t;
inline constexpr BindingCheck kBindingSystem = 6;    // a Windows shortcut or a caret key
inline constexpr BindingCheck kBindingLetter = 7;    // the binding would type a character
inline constexpr BindingCheck kBindingSingle = 8;    // dictation needs one non-typing key
inline constexpr BindingCheck kBindingUnknown = 9;   // not a known key
// 10..15: held by the action with id (check - kBindingNoSwap), which could not take this
// action's binding in exchange, so no swap can settle it ("noswap").
inline constexpr BindingCheck kBindingNoSwap = 10;
inline constexpr BindingCheck kBindingAccepted = 255;

// "taken", "system", "letter", "single", "unknown", "noswap"; "" for kBindingAccepted or
// any other value.
std::string_view binding_check_name(BindingCheck check) noexcept;
// The action that holds the binding for "taken" and "noswap"; KeymapAction::none otherwise.
KeymapAction binding_holder(BindingCheck check) noexcept;

// The action's name ("dictate", ...); "" for none or an unknown value.
std::string_view action_name(KeymapAction action) noexcept;
// Exact, case-sensitive match of the six names; KeymapAction::none otherwise.
KeymapAction action_from_name(std::string_view name) noexcept;

Binding default_binding(KeymapAction action);
Keymap default_keymap();
// The ready-made choices the settings window offers; the first is the default.
std::vector<Binding> preset_bindings(KeymapAction action);

// Reads a binding in the plus form ("Ctrl+Alt+T", modifiers in any order and case) or
// the symbol form ("^!T": ^ Ctrl, ! Alt, + Shift, # Win). Leading "$", "~", "*" are
// skipped. Blanks inside a modifier piece are refused ("Ctrl + T"); the key goes
// through parse_key_name, and a function key written "F+5" stays whole ("Ctrl+F+5"), so
// every binding_text reads back. nullopt when the text is not a binding.
std::optional<Binding> parse_binding(std::string_view text);

// "Ctrl+", "Alt+", "Shift+", "Win+" for the set flags, then the key: "Ctrl+Shift+F9".
std::string binding_text(const Binding& binding);
// Writes binding_text to `out`; a failure shows in the stream's state.
std::ostream& write_binding(std::ostream& out, const Binding& binding);
// "Ctrl + Caps Lock": modifiers untranslated, the key's display name for `lang`
// ("en" English, anything else Russian), joined by " + ".
std::string binding_display_text(const Binding& binding, std::string_view lang);
// Display text of the action's binding ("" when the keymap lacks the action).
std::string keymap_binding(const Keymap& keymap, std::string_view lang, KeymapAction action);
bool is_default_binding(const Keymap& keymap, KeymapAction action);

// Whether `candidate` may be bound to `action`; changes nothing. kBindingAccepted when
// no other action holds it and it passes every rule.
BindingCheck find_binding_conflict(const Keymap& keymap, KeymapAction action, const Binding& candidate);
// Stores `binding` for `action` when find_binding_conflict accepts it. With `swap`, a
// binding held by another action is taken over and that action gets this action's
// current binding. When that action would refuse it (dictation getting a binding with a
// modifier) the answer is kBindingNoSwap + holder, with or without `swap`, so the caller
// can tell a swap to offer from one that cannot be done. Anything else leaves the keymap
// unchanged and answers the check.
BindingCheck rebind_action(Keymap& keymap, KeymapAction action, Binding binding, bool swap);
void reset_keymap(Keymap& keymap);

// One entry per action: name -> binding text.
KeySettings keymap_to_settings(const Keymap& keymap);
// Always a valid keymap: missing or unreadable entries take the default, and bindings
// that are refused or shared are settled until every action passes its check.
Keymap keymap_from_settings(const KeySettings& keys);
// The previous version's dictation, translation and proofreading hotkeys and manual fix
// key, each optional: note and toggle_correction are derived from them.
Keymap keymap_from_legacy(const std::optional<std::string>& dictation, const std::optional<std::string>& translation,
                          const std::optional<std::string>& proofreading, const std::optional<std::string>& manual_fix);
// Same, reading "Voice.Hotkey", "Translate.Hotkey", "Proofread.Hotkey" and
// "Correction.ManualKey".
Keymap keymap_from_legacy(const LegacyIni& ini);

}  // namespace vl
