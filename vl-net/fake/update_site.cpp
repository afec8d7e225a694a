#include "vl-net/fake/update_site.h"

#include <algorithm>

#include "vl-core/src/sha256.h"

namespace vl::fake {

namespace {

constexpr std::string_view kMirror = "/mirror/installer.exe";

// The installer's bytes as one raw reply, written in pieces so that a large file never
// gets copied whole.
Reply raw_installer(std::shared_ptr<const std::string> bytes, std::size_t count, bool content_length) {
    Reply r;
    r.write_raw = [bytes = std::move(bytes), count, content_length](const std::function<bool(std::string_view)>& write) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        if (content_length) head += "Content-Length: " + std::to_string(bytes->size()) + "\r\n";
        head += "\r\n";
        if (!write(head)) return;
        constexpr std::size_t piece = 256 * 1024;
        for (std::size_t at = 0; at < count; at += piece)
            if (!write(std::string_view(*bytes).substr(at, std::min(piece, count - at)))) return;
    };
    return r;
}

}  // namespace

UpdateSite::UpdateSite(FakeServer& server, std::string version, std::string installer)
    : server_(server),
      version_(std::move(version)),
      installer_(std::make_shared<const std::string>(std::move(installer))),
      notes_(Json{{"en", "What is new"}, {"ru", "Что нового"}}) {
    server_.route("GET", "/version.json", [this](const Request&) { return Reply::json(200, manifest()); });
    server_.route("GET", "/download/installer.exe", [this](const Request&) { return serve_installer(false); });
    server_.route("GET", std::string(kMirror), [this](const Request&) { return serve_installer(true); });
}

void UpdateSite::set_version(std::string version) {
    std::lock_guard lock(mutex_);
    version_ = std::move(version);
}

void UpdateSite::set_installer(std::string bytes) {
    std::lock_guard lock(mutex_);
    installer_ = std::make_shared<const std::string>(std::move(bytes));
}

void UpdateSite::set_fault(Fault fault) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
}

void UpdateSite::set_announce_size(bool on) {
    std::lock_guard lock(mutex_);
    announce_size_ = on;
}

void UpdateSite::set_notes(Json notes) {
    std::lock_guard lock(mutex_);
    notes_ = std::move(notes);
}

std::string UpdateSite::manifest_url() const { return server_.base_url() + "/version.json"; }
std::string UpdateSite::installer_url() const { return server_.base_url() + "/download/installer.exe"; }

std::size_t UpdateSite::installer_requests() const {
    std::lock_guard lock(mutex_);
    return installer_requests_;
}

Json UpdateSite::manifest() const {
    std::lock_guard lock(mutex_);
    std::string_view covered = *installer_;
    if (fault_ == Fault::more_than_announced) covered = covered.substr(0, covered.size() / 2);
    std::string digest = sha256_hex(covered);
    if (fault_ == Fault::wrong_digest) digest = sha256_hex(std::string(covered) + "x");
    Json m{{"version", version_}, {"url", installer_url()}, {"sha256", digest}, {"notes", notes_}};
    if (announce_size_) m["size"] = covered.size() + (fault_ == Fault::wrong_size ? 1 : 0);
    return m;
}

Reply UpdateSite::serve_installer(bool redirected) {
    std::shared_ptr<const std::string> bytes;
    Fault fault;
    {
        std::lock_guard lock(mutex_);
        ++installer_requests_;
        bytes = installer_;
        fault = fault_;
    }
    if (!redirected && (fault == Fault::redirect_http || fault == Fault::redirect_https)) {
        Reply r = Reply::raw(302, "", "");
        const std::string target = fault == Fault::redirect_http ? "http://" + server_.host() + std::string(kMirror)
                                                                 : server_.base_url() + std::string(kMirror);
        r.headers.emplace_back("Location", target);
        return r;
    }
    switch (fault) {
        case Fault::no_content_length: return raw_installer(bytes, bytes->size(), false);
        case Fault::close_mid_body: return raw_installer(bytes, bytes->size() / 2, true);
        default: return raw_installer(bytes, bytes->size(), true);
    }
}

}  // namespace vl::fake
