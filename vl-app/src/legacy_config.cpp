#include "vl-app/src/legacy_config.h"

#include <fstream>
#include <iterator>

#include "vl-app/src/durable_write.h"
#include "vl-core/src/text.h"

namespace vl {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Services

void SettingsServices::log(const fs::path& data_dir, std::string_view code) const {
    if (log_correction) log_correction(data_dir, code);
}

std::optional<std::string> SettingsServices::protect(std::string_view secret) const {
    if (!protect_secret) return std::nullopt;
    return protect_secret(secret);
}

bool SettingsServices::installed() const { return is_installed_build && is_installed_build(); }

bool SettingsServices::write(const fs::path& path, std::string_view bytes) const {
    return write_file ? write_file(path, bytes) : write_file_durable(path, bytes);
}

namespace {

bool is_utf16le(std::string_view bytes) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xFE;
}

// The code units after the mark; an odd last byte is dropped.
std::u16string utf16le_units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return units;
}

// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            append_utf8(out, kReplacementChar);
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

// Invalid sequences become U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) append_utf8(out, decode_utf8(bytes, pos));
    return out;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Lines cut at LF with a CR before the LF removed; a last line without LF counts (an
// empty text after the last LF is no line). Works for bytes and UTF-16 units alike.
template <class CharT>
std::vector<std::basic_string_view<CharT>> split_lines(std::basic_string_view<CharT> text) {
    std::vector<std::basic_string_view<CharT>> lines;
    while (!text.empty()) {
        const std::size_t lf = text.find(CharT('\n'));
        std::basic_string_view<CharT> line = text.substr(0, lf);
        if (lf != std::basic_string_view<CharT>::npos && !line.empty() && line.back() == CharT('\r')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (lf == std::basic_string_view<CharT>::npos) break;
        text.remove_prefix(lf + 1);
    }
    return lines;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

bool is_one_of(std::string_view value, std::initializer_list<std::string_view> accepted) {
    for (std::string_view a : accepted) {
        if (value == a) return true;
    }
    return false;
}

// Present and empty counts as present here: absent gives `absent`, else the value is "1".
bool switch_value(const LegacyIni& ini, const char* key, bool absent) {
    const auto it = ini.find(key);
    return it == ini.end() ? absent : it->second == "1";
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reading

LegacyIni parse_legacy_ini(std::string_view bytes) {
    std::string text = is_utf16le(bytes) ? utf16_to_utf8(utf16le_units(bytes)) : utf8_lossy(bytes);
    std::string_view view = text;
    if (!is_utf16le(bytes)) {
        while (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
    }
    LegacyIni ini;
    std::string section;
    for (std::string_view raw : split_lines(view)) {
        const std::string_view line = trim_white_space(raw);
        if (char_count(line) >= 2 && line.front() == '[' && line.back() == ']') {
            section.assign(line.substr(1, line.size() - 2));
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string entry = section;
        entry += '.';
        entry += trim_white_space(line.substr(0, eq));
        ini[std::move(entry)] = std::string(trim_white_space(line.substr(eq + 1)));
    }
    return ini;
}

LegacyIni read_legacy_ini(const fs::path& ini_path) {
    const std::optional<std::string> bytes = read_file_bytes(ini_path);
    return bytes ? parse_legacy_ini(*bytes) : LegacyIni{};
}

std::optional<std::string> ini_value(const LegacyIni& ini, std::string_view key) {
    const auto it = ini.find(std::string(key));
    if (it == ini.end()) return std::nullopt;
    const std::string_view value = trim_white_space(it->second);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

// ---------------------------------------------------------------------------------------
// Imports

void legacy_correction(const LegacyIni& ini, Settings& settings) {
    if (ini.empty()) {
        settings.layout = settings.typos = settings.capital = true;
        return;
    }
    settings.layout = switch_value(ini, "Correction.Layout", true);
    settings.typos = switch_value(ini, "Correction.Typos", true);
    settings.capital = switch_value(ini, "Correction.Capital", true);
    if (auto level = ini_value(ini, "Correction.Level"); level && is_one_of(*level, {"light", "medium", "max"})) {
        settings.level = *level;
    }
}

void legacy_interface(const LegacyIni& ini, Settings& settings) {
    if (ini.empty()) return;
    if (auto apps = ini_value(ini, "Correction.SkipApps")) settings.skip_apps = split_app_list(*apps);
    if (auto lang = ini_value(ini, "UI.Lang"); lang && is_one_of(*lang, {"ru", "en"})) settings.lang = *lang;
    if (auto theme = ini_value(ini, "UI.Theme"); theme && is_one_of(*theme, {"dark", "light"})) {
        settings.theme = *theme;
    }
}

Keymap legacy_keymap(const LegacyIni& ini) {
    return keymap_from_legacy(ini_value(ini, "Voice.Hotkey"), ini_value(ini, "Translate.Hotkey"),
                              ini_value(ini, "Proofread.Hotkey"), ini_value(ini, "Correction.ManualKey"));
}

Voice legacy_voice(const LegacyIni& ini) {
    Voice voice = default_voice();
    if (auto v = ini_value(ini, "Voice.Enabled")) voice.enabled = *v == "1" || *v == "true";
    if (auto v = ini_value(ini, "Voice.Mode"); v && is_one_of(*v, {"toggle", "push_to_talk"})) voice.mode = *v;
    if (auto v = ini_value(ini, "Voice.Language"); v && is_one_of(*v, {"auto", "ru", "en"})) voice.language = *v;
    if (auto v = ini_value(ini, "Voice.AddLeadingSpace")) voice.space = *v == "1" || *v == "true";
    if (auto v = ini_value(ini, "Voice.SoundScheme"); v && is_one_of(*v, {"none", "click", "modern", "windows"})) {
        voice.sound = *v;
    }
    return voice;
}

Account legacy_account(const LegacyIni& ini, const SettingsServices& services) {
    Account account;
    if (auto key = ini_value(ini, "Voice.DeviceKey")) {
        if (auto stored = services.protect(*key)) account.device_key = std::move(*stored);
    }
    if (auto id = ini_value(ini, "Account.ClientId")) account.client_id = std::move(*id);
    if (auto skip = ini_value(ini, "Account.SkipWelcome")) account.skip_welcome = *skip == "1";
    return account;
}

std::pair<Translate, Proofread> legacy_translate(const LegacyIni& ini) {
    Translate translate;
    translate.enabled = switch_value(ini, "Translate.Enabled", true);
    if (const auto it = ini.find("Translate.Target"); it != ini.end()) {
        std::string target = to_lower(trim_white_space(it->second));
        if (is_translate_target(target)) translate.target = std::move(target);
    }
    Proofread proofread;
    proofread.enabled = switch_value(ini, "Proofread.Enabled", true);
    return {translate, proofread};
}

std::vector<std::string> split_app_list(std::string_view list) {
    std::vector<std::string> apps;
    for (;;) {
        const std::size_t comma = list.find(',');
        std::string piece = to_lower(trim_white_space(list.substr(0, comma)));
        if (!piece.empty()) apps.push_back(std::move(piece));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return apps;
}

Settings fresh_start_settings(const LegacyIni& ini, const SettingsServices& services) {
    Settings s = default_settings();
    legacy_correction(ini, s);
    s.keys = keymap_to_settings(legacy_keymap(ini));
    legacy_interface(ini, s);
    s.voice = legacy_voice(ini);
    s.account = legacy_account(ini, services);
    auto [translate, proofread] = legacy_translate(ini);
    s.translate = std::move(translate);
    s.proofread = proofread;
    return s;
}

// ---------------------------------------------------------------------------------------
// Scrub

bool is_key_line(std::string_view line, std::string_view name) {
    const std::string_view trimmed = trim_white_space(line);
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return false;
    return equal_ascii_nocase(trim_white_space(trimmed.substr(0, eq)), name);
}

namespace {

// The decision text of a line; a mark at the start of the file does not hide a key.
bool is_secret_line(std::string line, bool first, bool drop_device_key) {
    std::string_view view = line;
    if (first) {
        while (view.substr(0, kBom.size()) == kBom) view.remove_prefix(kBom.size());
    }
    return is_key_line(view, "ApiKey") || (drop_device_key && is_key_line(view, "DeviceKey"));
}

// Keeps the lines that hold no secret, each with its own units, joined and ended by CR LF.
template <class CharT, class Decode>
std::basic_string<CharT> kept_lines(std::basic_string_view<CharT> text, bool drop_device_key, Decode decode,
                                    std::size_t& removed) {
    std::basic_string<CharT> out;
    out.reserve(text.size() + 16);
    bool first = true;
    for (auto line : split_lines(text)) {
        if (is_secret_line(decode(line), first, drop_device_key)) {
            ++removed;
        } else {
            out.append(line);
            out.push_back(CharT('\r'));
            out.push_back(CharT('\n'));
        }
        first = false;
    }
    return out;
}

}  // namespace

ScrubResult scrub_legacy_secrets(const fs::path& data_dir, const Settings& settings, bool settings_on_disk,
                                 const SettingsServices& services) {
    ScrubResult result;
    const fs::path path = data_dir / "config.ini";
    const std::optional<std::string> bytes = read_file_bytes(path);
    if (!bytes) return result;
    // The device key may go only once a file on disk holds it: otherwise a failed save
    // would sign the user out for good.
    const bool drop_device_key = settings_on_disk && !settings.account.device_key.empty();

    std::string out;
    if (is_utf16le(*bytes)) {
        const std::u16string units = utf16le_units(*bytes);
        const std::u16string kept = kept_lines(std::u16string_view(units), drop_device_key,
                                               [](std::u16string_view l) { return utf16_to_utf8(l); }, result.removed);
        out = "\xFF\xFE";
        for (char16_t u : kept) {
            out.push_back(static_cast<char>(u & 0xFF));
            out.push_back(static_cast<char>(u >> 8));
        }
    } else {
        out = kept_lines(std::string_view(*bytes), drop_device_key, [](std::string_view l) { return utf8_lossy(l); },
                         result.removed);
    }
    if (result.removed == 0) {
        result.outcome = ScrubOutcome::nothing_found;
        return result;
    }
    if (!services.write(path, out)) {
        result.outcome = ScrubOutcome::write_failed;
        return result;
    }
    result.outcome = ScrubOutcome::rewritten;
    services.log(data_dir, "legacy_secrets_removed");
    return result;
}

}  // namespace vl
