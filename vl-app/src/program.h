// The program around the application, as both the Windows program and the Linux
// programs on the simulated desktop run it: the pages, the service hosts and the shell's
// configuration.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "vl-app/src/app.h"
#include "vl-net/src/net.h"
#include "vl-shell/src/page_source.h"
#include "vl-shell/src/shell.h"

namespace vl::app {

// The compiled-in pages with the application's context, built on a thread with an
// 8 MiB stack.
std::shared_ptr<shell::PageSource> program_pages();

// Every service client of the application on these hosts: the account's, the workers'
// shared one, and the speech service's base address.
void use_service_hosts(AppServices& services, const NetConfig& net);

// After setup: a missing web view is logged once (with its cause), missing or
// unreadable dictionaries are logged and told in a notice.
void tell_start_problems(shell::Shell& shell);

struct ProgramHooks {
    // After a successful setup, on the main thread.
    std::function<void(shell::Shell&)> after_setup;
    // After an exit request has flushed the word statistics.
    std::function<void()> after_flush;
};

// The shell's configuration: setup brings the application up (a failed start names its
// cause in the correction log), the pages' commands go to the router, and an exit
// request with a code flushes the word statistics before the loop ends.
shell::ShellConfig program_shell_config(const std::filesystem::path& data_dir, AppServices services,
                                        std::shared_ptr<shell::PageSource> pages, ProgramHooks hooks = {});

}  // namespace vl::app
