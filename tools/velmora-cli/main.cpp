#include <cstdlib>
#include <iostream>
#include <iterator>

#include "cli.h"
#include "vl-win/src/sys/dpi.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "vl-win/src/utf16.h"
#endif

namespace vl::cli {

std::map<std::string, Command>& registry() {
    static std::map<std::string, Command> commands;
    return commands;
}

std::optional<std::string> take_option(Args& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            std::string value = args[i + 1];
            args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
            return value;
        }
        if (args[i].rfind(name + "=", 0) == 0) {
            std::string value = args[i].substr(name.size() + 1);
            args.erase(args.begin() + static_cast<long>(i));
            return value;
        }
    }
    return std::nullopt;
}

bool take_flag(Args& args, const std::string& name) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == name) {
            args.erase(args.begin() + static_cast<long>(i));
            return true;
        }
    }
    return false;
}

std::string dict_dir(Args& args) {
    if (auto d = take_option(args, "--dict")) return *d;
    if (const char* env = std::getenv("VL_DATA"); env && *env) return env;
#ifdef VL_BUILD_DICT_DIR
    return VL_BUILD_DICT_DIR;
#else
    return "dict";
#endif
}

std::string read_stdin() {
    std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return all;
}

}  // namespace vl::cli

static int usage() {
    std::cerr << "usage: velmora-cli COMMAND [ARGS...]\n";
    for (const auto& [name, cmd] : vl::cli::registry()) std::cerr << "  " << cmd.usage << "\n";
    return 2;
}

int main(int argc, char** argv) {
    // The desktop probes report caret rectangles in physical pixels.
    (void)vl::sys::set_per_monitor_dpi_awareness();
#ifdef _WIN32
    // The narrow arguments are in the system code page ("ключ" arrives as "????"): every
    // command takes UTF-8, made from the UTF-16 command line.
    std::vector<std::string> utf8_args;
    std::vector<char*> utf8_argv;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &argc)) {
        for (int i = 0; i < argc; ++i) {
            utf8_args.push_back(vl::win::utf8_from_utf16(reinterpret_cast<const char16_t*>(wide[i])));
        }
        LocalFree(wide);
        for (auto& a : utf8_args) utf8_argv.push_back(a.data());
        utf8_argv.push_back(nullptr);
        argv = utf8_argv.data();
    }
#endif
    if (argc < 2) return usage();
    std::string name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        usage();
        return 0;
    }
    auto it = vl::cli::registry().find(name);
    if (it == vl::cli::registry().end()) {
        std::cerr << "velmora-cli: unknown command '" << name << "'\n";
        return usage();
    }
    vl::cli::Args args(argv + 2, argv + argc);
    return it->second.run(args);
}
