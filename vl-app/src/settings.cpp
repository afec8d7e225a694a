#include "vl-app/src/settings.h"

#include "vl-core/src/engine.h"

namespace vl {

namespace {

// Console programs: typing there is commands, not prose. Cut at commas as it stands.
constexpr std::string_view kDefaultSkipApps =
    "windowsterminal.exe,cmd.exe,powershell.exe,pwsh.exe,conhost.exe,openconsole.exe,mintty.exe,putty.exe,"
    "kitty.exe,alacritty.exe,wezterm-gui.exe";

}  // namespace

Voice default_voice() { return Voice{}; }

Settings default_settings() {
    Settings s;
    s.keys = keymap_to_settings(default_keymap());
    std::string_view rest = kDefaultSkipApps;
    for (;;) {
        const std::size_t comma = rest.find(',');
        s.skip_apps.emplace_back(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    s.voice = default_voice();
    return s;
}

HotkeyChords hotkeys_from_settings(const Settings& settings) {
    HotkeyChords chords = hotkey_chords(keymap_from_settings(settings.keys));
    if (!settings.voice.enabled) {
        chords.dictate = unset_chord(chords.dictate);
        chords.note = unset_chord(chords.note);
    }
    if (!settings.translate.enabled) chords.translate = unset_chord(chords.translate);
    if (!settings.proofread.enabled) chords.proofread = unset_chord(chords.proofread);
    return chords;
}

std::uint32_t correction_options(const Settings& settings) {
    CorrectionOptions options;
    options.layout = settings.layout;
    options.typos = settings.typos;
    options.capital = settings.capital;
    options.level = level_from_name(settings.level);
    return pack_options(options);
}

bool is_translate_target(std::string_view code) noexcept { return !target_name(code).empty(); }

std::string_view target_name(std::string_view code) noexcept {
    for (const TranslateTarget& t : kTranslateTargets) {
        if (t.code == code) return t.name;
    }
    return {};
}

}  // namespace vl
