#include "vl-core/src/keymap.h"

#include <array>
#include <initializer_list>
#include <ostream>
#include <utility>

#include "vl-core/src/keys.h"
#include "vl-core/src/text.h"

namespace vl {
namespace {

constexpr std::array<std::string_view, 6> kActionNames{
    "dictate", "note", "translate", "proofread", "fix_word", "toggle_correction",
};

constexpr std::array<std::string_view, 6> kDefaultTexts{
    "CapsLock", "Ctrl+CapsLock", "Ctrl+F8", "Ctrl+F7", "Pause", "Ctrl+Pause",
};

constexpr std::string_view kDictatePresets[] = {"CapsLock", "F8",         "F7",    "F9",      "F6",
                                                "ScrollLock", "Pause",    "AppsKey", "RAlt", "RCtrl"};
constexpr std::string_view kNotePresets[] = {"Ctrl+CapsLock", "Shift+CapsLock", "Ctrl+F8", "Ctrl+RAlt", "Ctrl+F9"};
constexpr std::string_view kTranslatePresets[] = {"Ctrl+F8", "Shift+F8", "Ctrl+Alt+T", "Ctrl+Shift+F9",
                                                  "Ctrl+F9", "F9",       "F10",        "Shift+Pause"};
constexpr std::string_view kProofreadPresets[] = {"Ctrl+F7",  "Ctrl+F9", "Ctrl+F10",     "Shift+F7",
                                                  "Shift+F9", "Alt+F7",  "Ctrl+Shift+F7"};
constexpr std::string_view kFixWordPresets[] = {"Pause", "ScrollLock", "F12", "F11", "F10", "Insert", "AppsKey"};
constexpr std::string_view kTogglePresets[] = {"Ctrl+Pause", "Ctrl+ScrollLock", "Ctrl+F12", "Ctrl+Shift+Pause"};

constexpr std::array<std::string_view, 6> kCheckNames{"taken", "system", "letter", "single", "unknown", "noswap"};
constexpr BindingCheck kActionCount = static_cast<BindingCheck>(kActionNames.size());

bool is_valid_action(KeymapAction action) noexcept { return static_cast<unsigned>(action) < kActionNames.size(); }

// The built-in texts all parse; a failure here would be a typo in the tables above.
Binding parse_builtin(std::string_view text) { return parse_binding(text).value_or(Binding{}); }

template <std::size_t N>
std::vector<Binding> parse_all(const std::string_view (&texts)[N]) {
    std::vector<Binding> out;
    out.reserve(N);
    for (std::string_view t : texts) out.push_back(parse_builtin(t));
    return out;
}

bool equals_ascii_lower(std::string_view piece, std::string_view lower) noexcept {
    if (piece.size() != lower.size()) return false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        char ch = piece[i];
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (ch != lower[i]) return false;
    }
    return true;
}

bool is_single_alnum(std::string_view key) noexcept {
    return key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9'));
}

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> keys) noexcept {
    for (std::string_view k : keys)
        if (k == key) return true;
    return false;
}

// Symbol form: leading ^ ! + # set Ctrl, Alt, Shift, Win; a "+" that ends the text is
// the key itself.
std::optional<Binding> parse_symbol_form(std::string_view text) {
    Binding b;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '^') {
            b.ctrl = true;
        } else if (ch == '!') {
            b.alt = true;
        } else if (ch == '#') {
            b.win = true;
        } else if (ch == '+' && i + 1 < text.size()) {
            b.shift = true;
        } else {
            break;
        }
    }
    auto key = parse_key_name(text.substr(i));
    if (!key) return std::nullopt;
    b.key = std::move(*key);
    return b;
}

// Plus form: modifier pieces (any case, not trimmed) joined by "+", the key last.
std::optional<Binding> parse_plus_form(std::string_view text) {
    Binding b;
    for (;;) {
        const std::size_t plus = text.find('+');
        if (plus == std::string_view::npos) break;
        const std::string_view piece = text.substr(0, plus);
        // A function key may be named "F+5", and binding_text writes it as "Ctrl+F+5": the
        // rest is then the key, or a stored binding would not read back.
        if (equals_ascii_lower(piece, "f")) break;
        if (equals_ascii_lower(piece, "ctrl") || equals_ascii_lower(piece, "control")) {
            b.ctrl = true;
        } else if (equals_ascii_lower(piece, "alt")) {
            b.alt = true;
        } else if (equals_ascii_lower(piece, "shift")) {
            b.shift = true;
        } else if (equals_ascii_lower(piece, "win")) {
            b.win = true;
        } else {
            return std::nullopt;
        }
        text.remove_prefix(plus + 1);
    }
    if (text.empty()) return std::nullopt;
    auto key = parse_key_name(text);
    if (!key) return std::nullopt;
    b.key = std::move(*key);
    return b;
}

const Binding* find_action(const Keymap& keymap, KeymapAction action) noexcept {
    auto it = keymap.find(action);
    return it == keymap.end() ? nullptr : &it->second;
}

}  // namespace

std::string_view binding_check_name(BindingCheck check) noexcept {
    if (check < kBindingSystem) return kCheckNames[0];
    if (check <= kBindingUnknown) return kCheckNames[check - kBindingSystem + 1];
    if (check >= kBindingNoSwap && check < kBindingNoSwap + kActionCount) return kCheckNames[5];
    return "";
}

KeymapAction binding_holder(BindingCheck check) noexcept {
    if (check < kActionCount) return static_cast<KeymapAction>(check);
    if (check >= kBindingNoSwap && check < kBindingNoSwap + kActionCount)
        return static_cast<KeymapAction>(check - kBindingNoSwap);
    return KeymapAction::none;
}

std::string_view action_name(KeymapAction action) noexcept {
    return is_valid_action(action) ? kActionNames[static_cast<std::size_t>(action)] : std::string_view{};
}

KeymapAction action_from_name(std::string_view name) noexcept {
    for (std::size_t i = 0; i < kActionNames.size(); ++i)
        if (kActionNames[i] == name) return static_cast<KeymapAction>(i);
    return KeymapAction::none;
}

Binding default_binding(KeymapAction action) {
    if (!is_valid_action(action)) return Binding{};
    return parse_builtin(kDefaultTexts[static_cast<std::size_t>(action)]);
}

Keymap default_keymap() {
    Keymap keymap;
    for (KeymapAction a : kKeymapActions) keymap.emplace(a, default_binding(a));
    return keymap;
}

std::vector<Binding> preset_bindings(KeymapAction action) {
    switch (action) {
        case KeymapAction::dictate: return parse_all(kDictatePresets);
        case KeymapAction::note: return parse_all(kNotePresets);
        case KeymapAction::translate: return parse_all(kTranslatePresets);
        case KeymapAction::proofread: return parse_all(kProofreadPresets);
        case KeymapAction::fix_word: return parse_all(kFixWordPresets);
        case KeymapAction::toggle_correction: return parse_all(kTogglePresets);
        case KeymapAction::none: break;
    }
    return {};
}

std::optional<Binding> parse_binding(std::string_view text) {
    text = trim_white_space(text);
    while (!text.empty() && (text.front() == '$' || text.front() == '~' || text.front() == '*')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    const char first = text.front();
    if (first == '#' || first == '+' || first == '!' || first == '^' || text.find('+') == std::string_view::npos)
        return parse_symbol_form(text);
    return parse_plus_form(text);
}

std::string binding_text(const Binding& b) {
    std::string out;
    out.reserve(b.key.size() + 20);
    if (b.ctrl) out += "Ctrl+";
    if (b.alt) out += "Alt+";
    if (b.shift) out += "Shift+";
    if (b.win) out += "Win+";
    out += b.key;
    return out;
}

std::ostream& write_binding(std::ostream& out, const Binding& binding) { return out << binding_text(binding); }

std::string binding_display_text(const Binding& b, std::string_view lang) {
    std::string out;
    auto piece = [&](std::string_view p) {
        if (!out.empty()) out += " + ";
        out += p;
    };
    if (b.ctrl) piece("Ctrl");
    if (b.alt) piece("Alt");
    if (b.shift) piece("Shift");
    if (b.win) piece("Win");
    piece(key_display_name(b.key, lang));
    return out;
}

std::string keymap_binding(const Keymap& keymap, std::string_view lang, KeymapAction action) {
    const Binding* b = find_action(keymap, action);
    return b ? binding_display_text(*b, lang) : std::string{};
}

bool is_default_binding(const Keymap& keymap, KeymapAction action) {
    const Binding* b = find_action(keymap, action);
    return b && is_valid_action(action) && *b == default_binding(action);
}

BindingCheck find_binding_conflict(const Keymap& keymap, KeymapAction action, const Binding& c) {
    if (!is_known_key(c.key)) return kBindingUnknown;
    if (action == KeymapAction::dictate) {
        // Dictation is held down like a push-to-talk key: one key that does not type.
        if (c.ctrl || c.alt || c.shift || c.win) return kBindingSingle;
        if (is_single_alnum(c.key) || is_one_of(c.key, {"Tab", "Esc", "Space", "Enter", "Backspace"}))
            return kBindingSingle;
    }
    if (shortcut_class(c) != "typing") return kBindingSystem;  // Win, or a Windows shortcut
    if (!c.ctrl && !c.alt) {
        if (is_one_of(c.key, {"Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Tab", "Esc", "Enter",
                              "Delete", "Backspace"}))
            return kBindingSystem;
        if (is_single_alnum(c.key) || c.key == "Space") return kBindingLetter;
    }
    for (const auto& [other, binding] : keymap) {
        if (!is_valid_action(other) || binding != c) continue;
        if (other == action) return kBindingAccepted;
        return static_cast<BindingCheck>(other);
    }
    return kBindingAccepted;
}

BindingCheck rebind_action(Keymap& keymap, KeymapAction action, Binding binding, bool swap) {
    const BindingCheck r = find_binding_conflict(keymap, action, binding);
    if (r == kBindingAccepted) {
        keymap[action] = std::move(binding);
        return kBindingAccepted;
    }
    if (r < kBindingSystem) {
        const auto holder = static_cast<KeymapAction>(r);
        const Binding* current = find_action(keymap, action);
        Keymap swapped = keymap;
        swapped[holder] = current ? *current : default_binding(action);
        swapped[action] = std::move(binding);
        // The holder must be able to keep what it is handed (dictation refuses modifiers);
        // otherwise the next keymap_from_settings would undo the swap that was reported
        // as done. Said before any swap is asked, so that none is offered.
        if (find_binding_conflict(swapped, holder, swapped.at(holder)) != kBindingAccepted)
            return static_cast<BindingCheck>(kBindingNoSwap + r);
        if (!swap) return r;
        keymap = std::move(swapped);
        return kBindingAccepted;
    }
    return r;
}

void reset_keymap(Keymap& keymap) { keymap = default_keymap(); }

KeySettings keymap_to_settings(const Keymap& keymap) {
    KeySettings keys;
    for (const auto& [action, binding] : keymap)
        if (is_valid_action(action)) keys.emplace(std::string(action_name(action)), binding_text(binding));
    return keys;
}

Keymap keymap_from_settings(const KeySettings& keys) {
    Keymap keymap;
    for (KeymapAction a : kKeymapActions) {
        std::optional<Binding> b;
        if (auto it = keys.find(std::string(action_name(a))); it != keys.end()) b = parse_binding(it->second);
        keymap.emplace(a, b ? std::move(*b) : default_binding(a));
    }
    // Each change puts one more action on its (distinct, valid) default, so this settles
    // within six changes; the bound only guards against a broken default table.
    for (int change = 0; change <= static_cast<int>(kActionNames.size()); ++change) {
        bool changed = false;
        for (KeymapAction a : kKeymapActions) {
            const BindingCheck r = find_binding_conflict(keymap, a, keymap.at(a));
            if (r == kBindingAccepted) continue;
            if (r < kBindingSystem && is_default_binding(keymap, a)) {
                // The action that moved onto another's default gives way.
                const auto other = static_cast<KeymapAction>(r);
                keymap[other] = default_binding(other);
            } else {
                keymap[a] = default_binding(a);
            }
            changed = true;
            break;
        }
        if (!changed) return keymap;
    }
    return default_keymap();
}

Keymap keymap_from_legacy(const std::optional<std::string>& dictation, const std::optional<std::string>& translation,
                          const std::optional<std::string>& proofreading, const std::optional<std::string>& manual_fix) {
    auto parse = [](const std::optional<std::string>& text) -> std::optional<Binding> {
        return text ? parse_binding(*text) : std::nullopt;
    };
    const std::optional<Binding> v = parse(dictation);
    const std::optional<Binding> t = parse(translation);
    const std::optional<Binding> p = parse(proofreading);
    const std::optional<Binding> m = parse(manual_fix);

    KeySettings keys;
    if (v) {
        keys["dictate"] = binding_text(*v);
        auto usable = [&](const Binding& b) { return b != t && b != p; };
        Binding with_ctrl = *v;
        with_ctrl.ctrl = true;
        Binding with_shift = *v;
        with_shift.shift = true;
        if (v->key.find("Ctrl") == std::string::npos && usable(with_ctrl)) {
            keys["note"] = binding_text(with_ctrl);
        } else if (v->key.find("Shift") == std::string::npos && usable(with_shift)) {
            keys["note"] = binding_text(with_shift);
        }
    }
    if (t) keys["translate"] = binding_text(*t);
    if (p) keys["proofread"] = binding_text(*p);
    if (m) {
        keys["fix_word"] = binding_text(*m);
        Binding toggle = *m;
        toggle.ctrl = true;
        keys["toggle_correction"] = binding_text(toggle);
    }
    return keymap_from_settings(keys);
}

Keymap keymap_from_legacy(const LegacyIni& ini) {
    auto value = [&](const char* name) -> std::optional<std::string> {
        auto it = ini.find(name);
        return it == ini.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return keymap_from_legacy(value("Voice.Hotkey"), value("Translate.Hotkey"), value("Proofread.Hotkey"),
                              value("Correction.ManualKey"));
}

}  // namespace vl
