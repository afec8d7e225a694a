// Subcommand registry of velmora-cli. Each cmd_*.cpp registers its subcommands with
// VL_CLI_COMMAND; main() looks the first argument up and hands it the rest.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl::cli {

using Args = std::vector<std::string>;
using Handler = std::function<int(const Args&)>;

struct Command {
    std::string usage;  // one line, shown by "velmora-cli help"
    Handler run;
};

std::map<std::string, Command>& registry();

struct Registrar {
    Registrar(const char* name, const char* usage, Handler run) {
        registry()[name] = Command{usage, std::move(run)};
    }
};

// Takes "--name VALUE" out of args; nullopt when absent.
std::optional<std::string> take_option(Args& args, const std::string& name);
// Takes a bare "--name" switch out of args.
bool take_flag(Args& args, const std::string& name);
// The dictionary folder: --dict, else VL_DATA, else the folder the build assembled.
std::string dict_dir(Args& args);
// Reads all of standard input.
std::string read_stdin();

// desktop --probe: a simulated field of the kind ("edit", "browser", "document", "login"
// or "password") as UI Automation shows it; with keys, they are typed into it and the
// last word is retyped in the other layout by keys. 2 for an unknown kind.
int probe_uia_field(const std::string& kind, const std::optional<std::string>& keys);

}  // namespace vl::cli

#define VL_CLI_CAT2(a, b) a##b
#define VL_CLI_CAT(a, b) VL_CLI_CAT2(a, b)
#define VL_CLI_COMMAND(name, usage, fn) \
    static ::vl::cli::Registrar VL_CLI_CAT(vl_cli_reg_, __LINE__)(name, usage, fn)
