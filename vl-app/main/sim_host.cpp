#include "vl-app/main/sim_host.h"

#include "vl-win/src/utf16.h"

namespace vl::app {

SimNotepad open_notepad(sys::SimDesktop& desktop) {
    SimNotepad n;
    n.window = desktop.window(desktop.process("notepad.exe"), u"Notepad");
    n.field = desktop.edit(n.window, u"Edit");
    desktop.focus(n.field);
    desktop.layout(n.window, sys::kUs);
    return n;
}

void windows_on_desktop(shell::SimBackend& sim, sys::SimDesktop& desktop) {
    sim.native_windows([&desktop](const shell::WindowAttrs& a) {
        sys::SimWindowOptions o;
        o.cls = u"VelmoraWindow";
        o.style = a.visible ? sys::kWsVisible : 0;
        o.rect = sys::Rect{0, 0, static_cast<std::int32_t>(a.width), static_cast<std::int32_t>(a.height)};
        return desktop.window(desktop.self(), win::utf16_units(a.title), o);
    });
}

NetConfig service_hosts(const ServiceHosts& hosts, std::unique_ptr<fake::FakeServices>& stand_in) {
    NetConfig net;
    if (!hosts.api && !hosts.site && !hosts.realtime) {
        stand_in = std::make_unique<fake::FakeServices>();
        return stand_in->net_config();
    }
    if (hosts.api) net.endpoints.api_host = *hosts.api;
    if (hosts.site) net.endpoints.site_host = *hosts.site;
    if (hosts.realtime) net.endpoints.realtime_host = *hosts.realtime;
    if (hosts.ca) net.trust.ca_file = *hosts.ca;
    return net;
}

}  // namespace vl::app
