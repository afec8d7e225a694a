// velmora-cli update check|go: one update check, or a check followed by the download and
// install, printing every update state, log line and notice. VL_UPDATE_MANIFEST points
// it at another manifest (the stand-in's), VL_UPDATE_DRYRUN stops before the installer.
#include <iostream>

#include "cli.h"
#include "vl-app/src/update/updater.h"

namespace {

int run_update(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    vl::NetConfig net;
    if (auto ca = vl::cli::take_option(args, "--ca")) net.trust.ca_file = *ca;
    std::string lang = "ru";
    if (auto l = vl::cli::take_option(args, "--lang")) lang = *l;
    if (args.size() != 1 || (args[0] != "check" && args[0] != "go")) {
        std::cerr << "update: expected 'check' or 'go'\n";
        return 2;
    }
    vl::app::UpdateHost host;
    host.set_state = [](vl::Json state) { std::cout << "state " << vl::compact_json(state) << std::endl; };
    host.log = [](std::string_view code) { std::cout << "log " << code << std::endl; };
    host.lang = [lang] { return lang; };
    host.show_pill = [](const vl::app::UpdatePill& p) {
        std::cout << "pill " << p.text << " [" << p.button << " -> " << p.action << "]" << std::endl;
    };
    vl::app::Updater updater(std::move(host), vl::app::UpdateEnv::from_process(std::move(net)), nullptr);
    updater.check_for_update(true);
    if (args[0] == "go" && updater.known()) updater.download_and_install();
    return 0;
}

}  // namespace

VL_CLI_COMMAND("update", "update check|go [--ca FILE] [--lang ru|en]  check for a newer version (go: and install it)", run_update);
