// The settings file "velmora4.json" in the data folder: the strict reader, the writer
// and the start-up sequence that reads it, fills in what an older file lacks from the
// previous version's "config.ini", moves a file it cannot use aside as
// "velmora4.json.bad", or starts fresh.
//
// The file is read at start-up; afterwards the record in memory is this process's truth
// and every change saves it whole, merged under the folder's lock with what another
// process saved meanwhile. Saves go through a durable write, so a crash leaves the old
// record or the new one; a file that is a link stays one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vl-app/src/settings.h"
#include "vl-app/src/settings_services.h"

namespace vl {

inline constexpr std::string_view kSettingsFile = "velmora4.json";
inline constexpr std::string_view kSettingsBadFile = "velmora4.json.bad";

struct SettingsError {
    std::string message;  // names the record ("struct Voice") and the byte position
};

// Reads one JSON object (or array, values in field order) strictly: a repeated field,
// null or any other wrong type for a known field, an array longer than its record, or
// anything but white space after the value rejects the whole text. Unknown members are
// checked as JSON and dropped; missing fields take the defaults.
std::variant<Settings, SettingsError> deserialize_settings(std::string_view text);

// The pretty form the file holds: two-space indent, no final line feed.
std::string serialize_settings(const Settings& settings);

// Why a save did not happen: another process (or another save of this one) held the
// folder's settings lock past the wait (`busy`), or the file could not be written.
enum class SaveFailure { none, busy, failed };

// Writes the record to the folder's settings file; true when it is on disk. Refuses to
// write while an unusable settings file there could not be moved aside.
//
// Another process on the folder may have saved since this one last read or wrote the
// file: the save re-reads it under the lock and applies only what this process changed
// since then (field by field, hotkeys one by one), so a peer's change is never put back.
// The file then holds the merged record; `settings` in memory is left as it is.
bool save_settings(const Settings& settings, const std::filesystem::path& data_dir,
                   const SettingsServices& services = {}, SaveFailure* failure = nullptr);

// The same save, with the record taken by `current` only once the locks are held, so a
// late retry never writes an older record than the newest one. For a thread off the
// program's main thread: it waits as long as `services` says.
bool save_current_settings(const std::function<Settings()>& current, const std::filesystem::path& data_dir,
                           const SettingsServices& services = {}, SaveFailure* failure = nullptr);

// `disk` with the fields in which `ours` differs from `base` taken from `ours`: the
// merge of the save above.
Settings merge_settings_changes(const Settings& base, const Settings& ours, Settings disk);

struct LoadedSettings {
    Settings settings;
    // The settings file holds exactly this record (read as it is, or saved afterwards).
    bool on_disk = false;
    // What the sequence did, in order, for tools and tests: "loaded", "missing",
    // "unreadable", "unparsable", "moved_aside", "move_failed", "import_keys",
    // "import_voice", "import_translate", "fresh_start", "saved", "save_failed", and
    // "lock_failed" when another process held the folder's settings lock too long
    // (nothing is then written).
    std::vector<std::string> steps;
};

// The start-up sequence. Never fails: every problem ends in a usable record.
LoadedSettings load_settings(const std::filesystem::path& data_dir, const SettingsServices& services = {});

// The record of one settings file without touching anything: read, leading marks
// skipped, strictly parsed. An error when it cannot be read, is not UTF-8 or does not parse.
std::variant<Settings, SettingsError> read_settings_file(const std::filesystem::path& path);

}  // namespace vl
