#include "vl-app/src/settings_tool.h"

#include <filesystem>
#include <variant>

#include "vl-app/src/durable_write.h"
#include "vl-app/src/legacy_config.h"
#include "vl-app/src/settings_file.h"
#include "vl-win/src/sys/os.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: velmora-cli settings check FILE | show FILE | load DIR | import-ini FILE | scrub DIR\n";

// The writer's form with the device key reduced to whether one is stored.
std::string shown(Settings settings) {
    if (!settings.account.device_key.empty()) settings.account.device_key = "(set)";
    return serialize_settings(settings);
}

bool is_secret_entry(const std::string& entry) {
    const std::size_t dot = entry.rfind('.');
    const std::string name = dot == std::string::npos ? entry : entry.substr(dot + 1);
    return is_key_line(name + "=", "DeviceKey") || is_key_line(name + "=", "ApiKey");
}

const char* outcome_name(ScrubOutcome outcome) {
    switch (outcome) {
        case ScrubOutcome::no_file: return "no config.ini";
        case ScrubOutcome::nothing_found: return "nothing to remove";
        case ScrubOutcome::rewritten: return "lines removed";
        case ScrubOutcome::write_failed: return "write failed";
    }
    return "";
}

int check(const fs::path& file, std::ostream& out) {
    auto parsed = read_settings_file(file);
    if (auto* e = std::get_if<SettingsError>(&parsed)) {
        out << "error: " << e->message << "\n";
        return 1;
    }
    out << "ok\n";
    return 0;
}

int show(const fs::path& file, std::ostream& out, std::ostream& err) {
    auto parsed = read_settings_file(file);
    if (auto* e = std::get_if<SettingsError>(&parsed)) {
        err << "error: " << e->message << "\n";
        return 1;
    }
    out << shown(std::get<Settings>(parsed)) << "\n";
    return 0;
}

int load(const fs::path& dir, std::ostream& out, std::ostream& err, const SettingsServices& services) {
    if (!ensure_folder(dir, sys::path_to_utf8(dir), err)) return 1;
    const LoadedSettings loaded = load_settings(dir, services);
    for (const std::string& step : loaded.steps) out << step << "\n";
    out << "on_disk: " << (loaded.on_disk ? "yes" : "no") << "\n";
    if (services.installed()) {
        const ScrubResult scrub = scrub_legacy_secrets(dir, loaded.settings, loaded.on_disk, services);
        out << "scrub: " << outcome_name(scrub.outcome) << " (" << scrub.removed << ")\n";
    } else {
        out << "scrub: not an installed build\n";
    }
    out << shown(loaded.settings) << "\n";
    return 0;
}

int import_ini(const fs::path& file, std::ostream& out, const SettingsServices& services) {
    const LegacyIni ini = read_legacy_ini(file);
    for (const auto& [entry, value] : ini) {
        out << entry << " = " << (is_secret_entry(entry) ? (value.empty() ? "" : "(set)") : value) << "\n";
    }
    out << "\n" << shown(fresh_start_settings(ini, services)) << "\n";
    return 0;
}

int scrub(const fs::path& dir, std::ostream& out, const SettingsServices& services) {
    // Only a settings file on disk vouches for the device key.
    auto parsed = read_settings_file(dir / kSettingsFile);
    const Settings* on_disk = std::get_if<Settings>(&parsed);
    const ScrubResult result = scrub_legacy_secrets(dir, on_disk ? *on_disk : Settings{}, on_disk != nullptr, services);
    out << outcome_name(result.outcome) << " (" << result.removed << ")\n";
    return result.outcome == ScrubOutcome::no_file || result.outcome == ScrubOutcome::write_failed ? 1 : 0;
}

}  // namespace

int run_settings_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const SettingsServices& services) {
    if (args.size() != 2) {
        err << kUsage;
        return 2;
    }
    const std::string& cmd = args[0];
    const fs::path target = sys::path_from_utf8(args[1]);
    if (cmd == "check") return check(target, out);
    if (cmd == "show") return show(target, out, err);
    if (cmd == "load") return load(target, out, err, services);
    if (cmd == "import-ini") return import_ini(target, out, services);
    if (cmd == "scrub") return scrub(target, out, services);
    err << kUsage;
    return 2;
}

}  // namespace vl
