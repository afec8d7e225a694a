// velmora-cli settings: check, show, load, import and scrub settings files and data
// folders the way the application does at start-up.
//
// This tool has no protected storage: a device key found in a config.ini is not
// imported (as when protection fails), so nothing secret lands in a settings file.
// correction.log lines go through the runtime's capped log.
#include <iostream>

#include "cli.h"
#include "vl-win/src/logs.h"
#include "vl-app/src/settings_tool.h"

namespace {

int settings_command(const vl::cli::Args& args) {
    vl::SettingsServices services;
    services.log_correction = vl::win::log_correction_to;
    return vl::run_settings_tool(args, std::cout, std::cerr, services);
}

}  // namespace

VL_CLI_COMMAND("settings",
               "settings check FILE | show FILE | load DIR | import-ini FILE | scrub DIR  (the settings file and "
               "the previous version's config.ini)",
               settings_command);
