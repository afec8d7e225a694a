// The account worker against the stand-in of the maker's services, with an application
// of its own: settings in memory saved to a temporary data folder, a reversible
// protection that can be made to fail, a hand-driven clock, and records of the windows,
// links and clipboard the worker asked for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "../settings_fixture.h"
#include "vl-app/src/account/account.h"
#include "vl-app/src/account/login.h"
#include "vl-app/src/settings_file.h"
#include "vl-net/fake/fake_services.h"

namespace vl::app::test {

using namespace std::chrono_literals;
using vl::test::TempDir;

inline const bool kNoProxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

// The protected form: a tag and the bytes turned and written in hex, so that no clear
// key can show through it.
inline std::string seal(std::string_view key) {
    static const char* hex = "0123456789abcdef";
    std::string out = "sealed:";
    for (char c : key) {
        const auto b = static_cast<unsigned char>(c ^ 0x5A);
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

inline std::optional<std::string> unseal(std::string_view blob) {
    constexpr std::string_view tag = "sealed:";
    if (blob.substr(0, tag.size()) != tag || (blob.size() - tag.size()) % 2 != 0) return std::nullopt;
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    std::string out;
    for (std::size_t i = tag.size(); i < blob.size(); i += 2) {
        const int hi = digit(blob[i]), lo = digit(blob[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(((hi << 4) | lo) ^ 0x5A);
    }
    return out;
}

struct TestApp {
    TempDir dir;
    mutable std::mutex settings_mutex;
    Settings settings = default_settings();
    std::atomic<int> saves{0};
    std::shared_ptr<AccountCell> account = std::make_shared<AccountCell>();
    std::atomic<int> pushes{0};
    std::atomic<bool> window_open{false};
    std::atomic<int> windows_shown{0};
    std::atomic<int> windows_closed{0};
    std::vector<std::string> opened;     // links handed to the shell
    std::vector<std::string> clipboard;  // texts put on it
    bool protect_fails = false;
    bool open_fails = false;
    std::map<std::u16string, std::u16string> env{{u"COMPUTERNAME", u"DESK-7"}};
    std::atomic<std::int64_t> clock_ms{1000000};

    SteadyTime now() const { return SteadyTime(std::chrono::milliseconds(clock_ms.load())); }
    void advance(std::chrono::milliseconds d) { clock_ms += d.count(); }

    AccountHost host(std::shared_ptr<ApiClient> api) {
        AccountHost h;
        h.data_dir = dir.path();
        h.api = std::move(api);
        h.account = account;
        h.settings_snapshot = [this] {
            std::lock_guard lock(settings_mutex);
            return settings;
        };
        h.edit_settings = [this](const std::function<bool(Settings&)>& change) {
            std::lock_guard lock(settings_mutex);
            if (!change(settings)) return false;
            save_settings(settings, dir.path());
            ++saves;
            return true;
        };
        h.protect_secret = [this](std::string_view key) -> std::optional<std::string> {
            if (protect_fails) return std::nullopt;
            return seal(key);
        };
        h.unprotect_secret = [](std::string_view blob) { return unseal(blob); };
        h.push_ui_state = [this] { ++pushes; };
        h.settings_window_exists = [this] { return window_open.load(); };
        h.show_settings_window = [this] {
            ++windows_shown;
            window_open = true;
        };
        h.close_settings_window = [this] {
            ++windows_closed;
            window_open = false;
        };
        h.shell_open = [this](const std::string& link) {
            opened.push_back(link);
            return !open_fails;
        };
        h.set_clipboard_text = [this](const std::string& text) {
            clipboard.push_back(text);
            return true;
        };
        h.env = [this](std::u16string_view name) -> std::optional<std::u16string> {
            auto it = env.find(std::u16string(name));
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
        h.now = [this] { return now(); };
        h.wall_clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1767225600)); };
        h.process_id = [] { return std::uint32_t{0x4d2}; };
        h.version = "4.1.0";
        return h;
    }

    std::string stored_key() const {
        std::lock_guard lock(settings_mutex);
        return settings.account.device_key;
    }
    Settings snapshot() const {
        std::lock_guard lock(settings_mutex);
        return settings;
    }
    void set_key(const std::string& clear) {
        std::lock_guard lock(settings_mutex);
        settings.account.device_key = seal(clear);
    }
    std::optional<Json> view() { return lock_account(*account)->login_view; }
    std::optional<Json> record() { return lock_account(*account)->account_record; }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        const std::string text = vl::test::read_bytes(dir / "voice.log");
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(pos + 20, end - pos - 20));  // after the stamp
            pos = end + 2;
        }
        return lines;
    }
};

class AccountTest : public ::testing::Test {
public:
    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    std::shared_ptr<ApiClient> api = std::make_shared<ApiClient>(services.net_config());
    TestApp app;
    std::unique_ptr<AccountWorker> worker;

    static constexpr const char* kKey = "dk-7f3a9c41e2b85d60-secret";

    void SetUp() override {
        services.api().add_device_key(kKey, "email", "u***@example.com");
        make_worker();
    }

    // A client whose calls find nobody listening: failures without any reply.
    std::shared_ptr<ApiClient> unreachable_api() const {
        NetConfig config = services.net_config();
        config.endpoints.api_host = "127.0.0.1:1";
        return std::make_shared<ApiClient>(config);
    }

    void make_worker(std::shared_ptr<ApiClient> client = nullptr) {
        auto [tx, rx] = make_channel<AccountMsg>();
        worker = std::make_unique<AccountWorker>(app.host(client ? client : api), std::move(tx), std::move(rx));
    }

    void act(const std::string& name, const std::string& arg = {}) { worker->handle(AccountMsg::action(name, arg)); }
    void tick() { worker->handle(AccountMsg::tick()); }

    // Handles the next message of the channel (a reply); false when none came in time.
    bool pump(std::chrono::milliseconds wait = 10s) {
        AccountMsg msg;
        if (worker->receiver().recv_for(msg, wait) != RecvStatus::item) return false;
        worker->handle(std::move(msg));
        return true;
    }
    // The reply itself, not yet handled.
    std::optional<AccountMsg::Reply> next_reply(std::chrono::milliseconds wait = 10s) {
        AccountMsg msg;
        if (worker->receiver().recv_for(msg, wait) != RecvStatus::item) return std::nullopt;
        if (auto* r = std::get_if<AccountMsg::Reply>(&msg.value)) return *r;
        return std::nullopt;
    }
    // True when no message is waiting after a short while.
    bool quiet() {
        AccountMsg msg;
        return worker->receiver().recv_for(msg, 150ms) == RecvStatus::empty;
    }

    std::vector<fake::Request> requests_to(const std::string& path) const {
        std::vector<fake::Request> out;
        for (fake::Request& r : server.requests())
            if (r.path == path) out.push_back(std::move(r));
        return out;
    }

    // The view as the tests compare it.
    Json view() {
        std::optional<Json> v = app.view();
        return v ? *v : Json("none");
    }
    std::optional<std::chrono::milliseconds> resend_in() {
        auto s = lock_account(*app.account);
        if (!s->resend_at) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*s->resend_at - app.now());
    }
    std::optional<std::chrono::milliseconds> expires_in() {
        auto s = lock_account(*app.account);
        if (!s->expires_at) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(*s->expires_at - app.now());
    }
};

}  // namespace vl::app::test
