#include <cstdio>
#include <cstdlib>
#include <random>
#include <iostream>
#include <iterator>

#include "cli.h"
#include "vl-app/src/startup.h"
#include "vl-win/src/sys/dpi.h"
#include "vl-win/src/sys/os.h"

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

std::filesystem::path path_arg(const std::string& utf8) { return sys::path_from_utf8(utf8); }

std::optional<std::string> env_text(const char* name) {
    auto value = app::process_env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

std::filesystem::path dict_dir(Args& args) {
    if (auto d = take_option(args, "--dict")) return path_arg(*d);
    if (auto env = env_text("VL_DATA")) return path_arg(*env);
#ifdef VL_BUILD_DICT_DIR
    return path_arg(VL_BUILD_DICT_DIR);
#else
    return path_arg("dict");
#endif
}

std::optional<std::string> take_host(Args& args, const std::string& name) {
    std::optional<std::string> value = take_option(args, name);
    if (!value) return value;
    std::string host = *value;
    if (host.rfind("https://", 0) == 0) {
        host.erase(0, 8);
        if (!host.empty() && host.back() == '/') host.pop_back();
    }
    if (host.empty() || host.find_first_of("/?#@ ") != std::string::npos || host.find("://") != std::string::npos) {
        std::cerr << "velmora-cli: " << name << " wants HOST:PORT or https://HOST:PORT, got '" << *value << "'\n";
        std::exit(2);
    }
    return host;
}

ScratchDir::ScratchDir(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) return;
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(random()));
        const std::filesystem::path candidate = temp / (prefix + name);
        if (std::filesystem::create_directory(candidate, ec) && !ec) {
            path_ = candidate;
            return;
        }
    }
}

ScratchDir::~ScratchDir() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_stdin() {
    std::string all{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return all;
}

}  // namespace vl::cli

static int usage(std::ostream& out = std::cerr) {
    out << "usage: velmora-cli COMMAND [ARGS...]\n";
    for (const auto& [name, cmd] : vl::cli::registry()) out << "  " << cmd.usage << "\n";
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
        // Asked for: the answer goes to standard output (help | less).
        usage(std::cout);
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
