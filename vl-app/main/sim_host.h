// The simulated desktop the Linux programs run on (velmora and velmora-cli's page
// console): Notepad with the focus in its Edit field, the shell's windows as windows of
// that desktop, and the stand-in services in-process unless real hosts are named.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "vl-net/fake/fake_services.h"
#include "vl-net/src/net.h"
#include "vl-shell/src/sim.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::app {

struct SimNotepad {
    sys::Hwnd window = 0;
    sys::Hwnd field = 0;
};

// Notepad with the focus in its Edit field and the US layout.
SimNotepad open_notepad(sys::SimDesktop& desktop);

// Every window the shell builds is a window of our own process on the desktop, so that
// calls on its native handle land there. The desktop outlives the shell.
void windows_on_desktop(shell::SimBackend& sim, sys::SimDesktop& desktop);

struct ServiceHosts {
    std::optional<std::string> api, site, realtime;
    std::optional<std::string> ca;  // the authority to trust for the named hosts
};

// The named hosts, trusting `ca` when given; with none named, the stand-in started into
// `stand_in` (its authority trusted for this run).
NetConfig service_hosts(const ServiceHosts& hosts, std::unique_ptr<fake::FakeServices>& stand_in);

}  // namespace vl::app
