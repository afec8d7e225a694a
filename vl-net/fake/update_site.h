// The stand-in's update site: "/version.json" describing the installer it serves, and
// the installer route, with faults to script (a wrong digest or size, no Content-Length,
// a close mid-body, redirects, more bytes than announced).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vl-net/fake/fake_server.h"

namespace vl::fake {

class UpdateSite {
public:
    enum class Fault {
        none,
        wrong_digest,         // the manifest's digest is of other bytes
        wrong_size,           // the manifest's size is one more than what is served
        no_content_length,    // the installer comes without Content-Length, ended by closing
        close_mid_body,       // half the installer, then the connection closes
        redirect_http,        // the installer route sends to a plain-http address
        redirect_https,       // the installer route sends to another https path, which serves it
        more_than_announced,  // the manifest's size and digest cover less than is served
    };

    // Installs "/version.json" and the installer routes on `server`.
    UpdateSite(FakeServer& server, std::string version, std::string installer);

    void set_version(std::string version);
    void set_installer(std::string bytes);
    void set_fault(Fault fault);
    // Whether the manifest carries "size" (default yes).
    void set_announce_size(bool on);
    // The manifest's "notes" (default: a Russian and an English text).
    void set_notes(Json notes);

    std::string manifest_url() const;   // "https://127.0.0.1:port/version.json"
    std::string installer_url() const;  // where the manifest's "url" points
    Json manifest() const;
    std::size_t installer_requests() const;

private:
    Reply serve_installer(bool redirected);

    FakeServer& server_;
    mutable std::mutex mutex_;
    std::string version_;
    std::shared_ptr<const std::string> installer_;
    Fault fault_ = Fault::none;
    bool announce_size_ = true;
    Json notes_;
    std::size_t installer_requests_ = 0;
};

}  // namespace vl::fake
