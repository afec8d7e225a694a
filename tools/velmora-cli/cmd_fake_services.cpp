// velmora-cli fake-services: runs the local stand-in of the maker's services until
// interrupted, so the clients can be tried on this machine without the real services.
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "cli.h"
#include "vl-net/fake/fake_services.h"
#include "vl-net/fake/update_site.h"

namespace {

int run_fake_services(const vl::cli::Args& input) {
    vl::cli::Args args = input;
    vl::fake::FakeServices::Options options;
    if (auto port = vl::cli::take_option(args, "--port")) {
        try {
            const unsigned long n = std::stoul(*port);
            if (n > 65535) throw std::out_of_range("port");
            options.server.port = static_cast<std::uint16_t>(n);
        } catch (const std::exception&) {
            std::cerr << "fake-services: bad port '" << *port << "'\n";
            return 2;
        }
    }
    if (auto dir = vl::cli::take_option(args, "--dir")) options.server.dir = vl::cli::path_arg(*dir);
    const auto update_version = vl::cli::take_option(args, "--update");
    const auto installer_file = vl::cli::take_option(args, "--installer");
    std::string installer;
    if (installer_file) {
        std::ifstream in(vl::cli::path_arg(*installer_file), std::ios::binary);
        if (!in) {
            std::cerr << "fake-services: cannot read '" << *installer_file << "'\n";
            return 2;
        }
        installer.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } else {
        installer = "MZ stand-in installer\n";
    }
    if (!args.empty()) {
        std::cerr << "fake-services: unexpected argument '" << args.front() << "'\n";
        return 2;
    }

    // Block the stop signals before the server's threads start, so they inherit the mask
    // and only sigwait below sees them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGHUP);  // the terminal closed: stop and clean up too
    // A reader of the request lines that went away must not end the server uncleaned.
    signal(SIGPIPE, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    try {
        vl::fake::FakeServices services(options);
        vl::fake::FakeServer& server = services.server();
        server.on_request([](const vl::fake::Request& r, const vl::fake::Reply& reply) {
            // Method, target and status only: headers carry bearer keys.
            std::cout << "#" << r.connection << " " << r.method << " " << r.target << " -> " << reply.status
                      << std::endl;
        });
        std::optional<vl::fake::UpdateSite> site;
        if (update_version) site.emplace(server, *update_version, installer);
        std::cout << "address " << server.base_url() << "\n"
                  << "ca " << server.ca_file().string() << "\n"
                  << "sign-in code " << services.api().options().sign_in_code << std::endl;
        if (site) std::cout << "update manifest " << site->manifest_url() << std::endl;
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "fake-services: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

VL_CLI_COMMAND("fake-services", "fake-services [--port N] [--dir DIR] [--update VERSION [--installer FILE]]  serve the stand-in of the maker's services on 127.0.0.1 until interrupted", run_fake_services);
