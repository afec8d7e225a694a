// Subcommand registry of velmora-cli. Each cmd_*.cpp registers its subcommands with
// VL_CLI_COMMAND; main() looks the first argument up and hands it the rest.
#pragma once

#include <cstdio>
#include <filesystem>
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
// A path the user wrote (an argument or an environment value, UTF-8): the one conversion
// every command uses, so that "C:\\Иван" names that folder and not a garbled one.
std::filesystem::path path_arg(const std::string& utf8);
// An environment value as UTF-8 (on Windows read wide, not the code page's copy); nullopt
// when unset or empty.
std::optional<std::string> env_text(const char* name);
// The dictionary folder: --dict, else VL_DATA, else the folder the build assembled.
std::filesystem::path dict_dir(Args& args);
// "--name HOST[:PORT]" for a service host; the "https://HOST:PORT" address fake-services
// prints (a trailing "/" allowed) gives its host. Any other address (another scheme, a
// path) ends the run with a message and exit code 2 rather than a silent network error.
std::optional<std::string> take_host(Args& args, const std::string& name);
// A fresh folder in the temporary folder, removed with everything in it at the end of
// its scope. Empty path when none could be made.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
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
