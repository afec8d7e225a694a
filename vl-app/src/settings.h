// The user's settings record, its defaults and the values derived from it: the hotkey
// chords the keyboard hook arms and the packed correction switches the engine takes.
// Also the sixteen translation targets, which the legacy import checks and the tray
// lists.
//
// Settings is plain data. The record does not validate its texts: each user reads what
// it finds (see the field comments). Nothing here keeps state; any thread may call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vl-core/src/keymap.h"
#include "vl-core/src/keys.h"

namespace vl {

struct Voice {
    bool enabled = true;                // false unsets the dictate and note hotkeys
    std::string mode = "push_to_talk";  // "push_to_talk" or "toggle"
    std::string language = "ru";        // "auto", "ru", "en"
    bool space = false;                 // a space before dictated text
    std::string sound = "modern";       // "none", "click", "modern", "windows"

    bool operator==(const Voice&) const = default;
};

struct Account {
    std::string device_key;  // protected form ("dpapi:" + Base64), never the key; empty when signed out
    std::string client_id;   // this installation's id sent with a sign-in
    bool skip_welcome = false;

    bool operator==(const Account&) const = default;
};

struct Translate {
    bool enabled = true;
    std::string target = "en";  // one of the translation targets below

    bool operator==(const Translate&) const = default;
};

struct Proofread {
    bool enabled = true;  // smart fix of the selected text

    bool operator==(const Proofread&) const = default;
};

struct ProMode {
    bool enabled = false;  // proofreading of finished sentences while typing

    bool operator==(const ProMode&) const = default;
};

// Field order is the order of the keys in the settings file and of the values of its
// array form.
struct Settings {
    bool layout = true;
    bool typos = true;
    bool capital = true;
    std::string level = "medium";        // "light" and "max" count as such, any other text as medium
    KeySettings keys;                    // action name -> binding text, ordered by name
    std::vector<std::string> skip_apps;  // executable names the runtime leaves alone
    bool diagnostics = false;            // the runtime's diagnostic logs, read at start-up only
    std::string lang = "ru";             // exactly "en" is English, anything else Russian
    std::string theme = "dark";
    Voice voice;
    Account account;
    Translate translate;
    Proofread proofread;
    std::string ready_seen;  // version whose last welcome step was shown
    ProMode pro;

    bool operator==(const Settings&) const = default;
};

Voice default_voice();
// Defaults of the whole record, with the default keymap and the eleven console programs.
Settings default_settings();

// The six chords of the stored keymap; the features switched off leave their chords
// unset (voice: dictate and note; translate; proofread). fix_word and
// toggle_correction are always armed.
HotkeyChords hotkeys_from_settings(const Settings& settings);

// The packed correction switches (layout, typos, capital, level: one byte each from the
// lowest).
std::uint32_t correction_options(const Settings& settings);

// The translation targets, in the order the tray lists them.
struct TranslateTarget {
    std::string_view code;  // two letters
    std::string_view name;  // the language's own name
};
inline constexpr TranslateTarget kTranslateTargets[] = {
    {"en", "English"},  {"ru", "Русский"},   {"ar", "العربية"},  {"uz", "O‘zbek"},
    {"tr", "Türkçe"},   {"hi", "हिन्दी"},     {"ur", "اردو"},     {"de", "Deutsch"},
    {"fr", "Français"}, {"es", "Español"},   {"it", "Italiano"}, {"pt", "Português"},
    {"zh", "中文"},     {"tl", "Filipino"},  {"uk", "Українська"}, {"kk", "Қазақша"},
};

// Exactly one of the sixteen codes (case-sensitive).
bool is_translate_target(std::string_view code) noexcept;
// The target's own name, or "" for any other code.
std::string_view target_name(std::string_view code) noexcept;

}  // namespace vl
