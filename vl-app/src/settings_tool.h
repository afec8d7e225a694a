// The "settings" subcommands of velmora-cli, kept here so that tests run them in
// process: check FILE, show FILE, load DIR, import-ini FILE, scrub DIR. No output
// carries a device key or its protected form: they show as "(set)" or empty.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vl-app/src/settings_services.h"

namespace vl {

// 0 on success, 1 when the file or folder gave an error, 2 for a usage error.
int run_settings_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const SettingsServices& services);

}  // namespace vl
