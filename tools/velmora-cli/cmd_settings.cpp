// velmora-cli settings: check, show, load, import and scrub settings files and data
// folders the way the application does at start-up.
//
// This tool has no protected storage: a device key found in a config.ini is not
// imported (as when protection fails), so nothing secret lands in a settings file.
// correction.log lines are appended plainly, without the application's size cap.
#include <chrono>
#include <ctime>
#include <fstream>
#include <iostream>

#include "cli.h"
#include "vl-app/src/settings_tool.h"

namespace {

void append_log_line(const std::filesystem::path& dir, std::string_view code) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream log(dir / "correction.log", std::ios::binary | std::ios::app);
    log << stamp << ' ' << code << "\r\n";
}

int settings_command(const vl::cli::Args& args) {
    vl::SettingsServices services;
    services.log_correction = append_log_line;
    return vl::run_settings_tool(args, std::cout, std::cerr, services);
}

}  // namespace

VL_CLI_COMMAND("settings",
               "settings check FILE | show FILE | load DIR | import-ini FILE | scrub DIR  (the settings file and "
               "the previous version's config.ini)",
               settings_command);
