// velmora-cli sys OPERATION [ARG]: one of the system services the application uses,
// printing its result or its code. On Windows the real calls; elsewhere a simulated
// desktop (APPDATA taken from the environment when it is set).
//
//   protect TEXT | unprotect TEXT      the device key's stored form and back
//   clip-text | clip-set TEXT          the clipboard's text
//   tray-state | tray-pin              the tray icon's visibility in the taskbar
//   autostart on|off|query             start with Windows
//   open TARGET | reveal PATH          the shell
//   dump PATH                          a minidump of this process
//   timestamp                          the UTC time stamp of the notes
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli.h"
#include "vl-win/src/autostart.h"
#include "vl-win/src/clipboard.h"
#include "vl-win/src/package.h"
#include "vl-win/src/picker.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/traypin.h"
#include "vl-win/src/utf16.h"

namespace {

using vl::win::Outcome;

int print_outcome(const Outcome& r) {
    std::printf("%s\n", r.ok() ? "ok" : r.error.c_str());
    return r.ok() ? 0 : 1;
}

int print_optional(const std::optional<std::string>& text, const char* none) {
    if (!text) {
        std::printf("%s\n", none);
        return 1;
    }
    std::printf("%s\n", text->c_str());
    return 0;
}

std::string exe_path() {
    auto exe = vl::sys::os().exe_path();
    return exe.ok() ? vl::win::utf8_from_utf16(exe.value()) : std::string();
}

int usage() {
    std::fprintf(stderr,
                 "usage: velmora-cli sys protect TEXT | unprotect TEXT | clip-text | clip-set TEXT | tray-state | "
                 "tray-pin | autostart on|off|query | open TARGET | reveal PATH | dump PATH | timestamp\n");
    return 2;
}

int run_sys(const vl::cli::Args& args) {
    if (args.empty()) return usage();
#ifndef _WIN32
    vl::sys::SimDesktop desk;
    if (const char* appdata = std::getenv("APPDATA"); appdata && *appdata)
        desk.set_env(u"APPDATA", vl::win::utf16_units(appdata));
#endif
    const std::string& op = args[0];
    const std::string arg = args.size() > 1 ? args[1] : std::string();
    const bool has_arg = args.size() > 1;
    if (op == "protect" && has_arg) return print_optional(vl::win::protect_secret(arg), "protect_failed");
    if (op == "unprotect" && has_arg) return print_optional(vl::win::unprotect_secret(arg), "unprotect_failed");
    if (op == "clip-text") return print_optional(vl::win::clipboard_text(), "no_text");
    if (op == "clip-set" && has_arg) {
        const bool set = vl::win::set_clipboard_text(arg);
        std::printf("%s\n", set ? "ok" : "clipboard_failed");
        return set ? 0 : 1;
    }
    if (op == "tray-state") {
        static const char* const kNames[] = {"shown", "hidden", "undetermined"};
        const std::uint8_t state = vl::win::tray_icon_state(exe_path());
        std::printf("%u %s\n", static_cast<unsigned>(state), kNames[state]);
        return 0;
    }
    if (op == "tray-pin") return print_outcome(vl::win::pin_tray_icon(exe_path()));
    if (op == "autostart" && (arg == "on" || arg == "off")) {
        if (!vl::win::is_installed_build()) std::printf("note: not the installed build\n");
        return print_outcome(vl::win::set_autostart(arg == "on"));
    }
    if (op == "autostart" && arg == "query") {
        std::printf("%s\n", vl::win::autostart_enabled() ? "on" : "off");
        return 0;
    }
    if (op == "open" && has_arg) return print_outcome(vl::win::shell_open(arg));
    if (op == "reveal" && has_arg) {
        // Here on this thread: the command ends right after it.
        vl::win::reveal_file(vl::sys::path_from_utf8(arg));
        std::printf("ok\n");
        return 0;
    }
    if (op == "dump" && has_arg) return print_outcome(vl::win::write_minidump(vl::sys::path_from_utf8(arg)));
    if (op == "timestamp") {
        std::printf("%s\n", vl::win::utc_timestamp().c_str());
        return 0;
    }
    return usage();
}

}  // namespace

VL_CLI_COMMAND("sys",
               "sys protect TEXT | unprotect TEXT | clip-text | clip-set TEXT | tray-state | tray-pin | "
               "autostart on|off|query | open TARGET | reveal PATH | dump PATH | timestamp",
               run_sys);
