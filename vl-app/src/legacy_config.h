// The previous version's "config.ini": reading it into a LegacyIni, turning its keys
// into parts of Settings (on a fresh start, or for the groups an older settings file
// lacks), and removing the lines that held secrets in plain text once they are no
// longer needed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vl-app/src/settings.h"
#include "vl-app/src/settings_services.h"
#include "vl-core/src/keymap.h"

namespace vl {

// "Section.Key" -> value, both trimmed; the last of two equal entries wins. A file that
// starts with FF FE is UTF-16LE, anything else UTF-8 (invalid parts as U+FFFD). An
// empty map when the file cannot be read.
LegacyIni read_legacy_ini(const std::filesystem::path& ini_path);
// Same, from the file's bytes.
LegacyIni parse_legacy_ini(std::string_view bytes);

// The value of `key`, or nullopt when it is absent or empty.
std::optional<std::string> ini_value(const LegacyIni& ini, std::string_view key);

// Fresh start only: the three "Correction." switches and the level.
void legacy_correction(const LegacyIni& ini, Settings& settings);
// Fresh start only: "Correction.SkipApps", "UI.Lang", "UI.Theme"; nothing for an empty ini.
void legacy_interface(const LegacyIni& ini, Settings& settings);
Keymap legacy_keymap(const LegacyIni& ini);
Voice legacy_voice(const LegacyIni& ini);
// The device key goes through protect_secret; when that fails the key is left out.
Account legacy_account(const LegacyIni& ini, const SettingsServices& services);
std::pair<Translate, Proofread> legacy_translate(const LegacyIni& ini);

// Pieces of a comma-separated list, trimmed and lower-cased, empty pieces skipped.
std::vector<std::string> split_app_list(std::string_view list);

// Whether the line sets `name`: the trimmed text before its first "=" equals the name,
// ASCII letters compared without case ("DeviceKey = x" counts).
bool is_key_line(std::string_view line, std::string_view name);

// The record a fresh start builds from the defaults and the ini.
Settings fresh_start_settings(const LegacyIni& ini, const SettingsServices& services);

enum class ScrubOutcome {
    no_file,        // config.ini could not be read
    nothing_found,  // no line to remove; the file is untouched
    rewritten,      // lines removed, the file rewritten, "legacy_secrets_removed" logged
    write_failed,   // lines to remove, but the file could not be replaced
};
struct ScrubResult {
    ScrubOutcome outcome = ScrubOutcome::no_file;
    std::size_t removed = 0;  // lines removed (or that would have been)
};

// Removes the "ApiKey" lines of config.ini, and its "DeviceKey" lines when a settings
// file on disk already holds the device key (`settings_on_disk` true and a non-empty
// device_key in `settings`). Kept lines keep their bytes; lines end in CR LF; a UTF-16
// file stays UTF-16LE with its mark.
ScrubResult scrub_legacy_secrets(const std::filesystem::path& data_dir, const Settings& settings,
                                 bool settings_on_disk, const SettingsServices& services);

}  // namespace vl
