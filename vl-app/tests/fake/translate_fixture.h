// The translation worker on a simulated desktop with the stand-in services: a writer
// program whose field answers the copy and paste keys on its own thread, a signed-in
// account, and the worker pumped on the test's thread. The waits are half the
// program's, the application's delays on the same scale.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "vl-app/src/text_table.h"
#include "vl-app/src/translate/standalone_services.h"
#include "vl-app/src/translate/translate_log.h"
#include "vl-app/src/translate/worker.h"
#include "vl-app/tests/settings_fixture.h"
#include "vl-net/fake/fake_services.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/clipboard.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/sys/sim/sim_target_app.h"
#include "vl-win/src/utf16.h"

namespace vl {
inline void PrintTo(const PillNotice& n, std::ostream* os) {
    *os << "{" << n.kind << ", \"" << n.text << "\", hk " << n.hk.value_or("-") << ", action "
        << n.action.value_or("-") << ", act " << n.act.value_or("-") << ", " << n.duration_ms << " ms}";
}
}  // namespace vl

namespace vl::test {

using namespace std::chrono_literals;

// Loopback only: no proxy from the environment may step in.
inline const bool translate_no_proxy = [] {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    return true;
}();

inline constexpr const char* kDeviceKey = "dk-3f9a1c7e55";
inline constexpr std::uint32_t kCfDib = 8;

inline TranslateLimits test_limits() {
    TranslateLimits l;
    l.poll = 5ms;
    l.modifiers = 200ms;
    l.copy = 150ms;
    l.select_pause = 20ms;
    l.copy_settle = 30ms;
    l.restore = 300ms;
    l.late_copies = 500ms;
    l.busy_retry = 50ms;
    l.paste_limit = 4000ms;
    return l;
}

class TranslateFixture : public ::testing::Test {
protected:
    fake::FakeServices services;
    fake::FakeServer& server = services.server();
    sys::SimDesktop desk;
    sys::Hwnd window = desk.window(desk.process("writer.exe"), u"Writer");
    sys::Hwnd field = desk.edit(window, u"Edit");
    sys::Hwnd other_field = desk.edit(window, u"Edit");
    sys::Hwnd other_window = desk.window(desk.process("notes.exe"), u"Notes");
    sys::Hwnd other_window_field = desk.edit(other_window, u"Edit");
    sys::SimTargetApp app{desk, field};
    TempDir dir;
    TranslateLimits limits = test_limits();
    std::string stored_key;
    std::unique_ptr<StandaloneServices> svc;
    std::shared_ptr<ApiClient> client;
    Receiver<TranslateMsg> rx;
    std::optional<Sender<TranslateMsg>> tx;  // as the application's callback holds it
    std::unique_ptr<TranslateWorker> worker;

    void SetUp() override {
        services.api().add_device_key(kDeviceKey);
        stored_key = protect_device_key(kDeviceKey).value();
        Settings s = default_settings();
        s.lang = "en";
        s.translate.target = "de";
        s.account.device_key = stored_key;
        svc = std::make_unique<StandaloneServices>(dir.path(), s);
        client = std::make_shared<ApiClient>(services.net_config());
        auto [tx, receiver] = make_channel<TranslateMsg>();
        rx = std::move(receiver);
        this->tx = tx;
        worker = std::make_unique<TranslateWorker>(*svc, client, tx, limits);
        desk.focus(field);
    }

    void type_into(std::u16string_view text, std::size_t from, std::size_t to) {
        desk.set_text(field, text);
        desk.select(field, from, to);
    }
    std::string field_text(sys::Hwnd f = 0) const { return win::utf8_from_utf16(desk.text(f ? f : field)); }

    void hotkey(bool smart_fix = false) { worker->handle(TranslateMsg{TranslateMsg::Hotkey{smart_fix}}); }
    void activity(std::uint8_t pointer) { worker->handle(TranslateMsg{TranslateMsg::Activity{pointer}}); }
    // Handles what arrives until the job is answered (and, with `restore`, the clipboard
    // is put back), as the worker thread would; false after `limit`.
    bool pump(bool restore = true, std::chrono::milliseconds limit = 10s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (worker->busy() || (restore && (worker->restore_pending() || worker->watching()))) {
            if (std::chrono::steady_clock::now() > until) return false;
            TranslateMsg msg;
            if (rx.recv_for(msg, 5ms) == RecvStatus::item) worker->handle(std::move(msg));
        }
        return app.idle();
    }

    // The clipboard as another program sets it.
    void put_on_clipboard(std::uint32_t format, const std::string& bytes) {
        auto& cb = sys::clipboard();
        ASSERT_TRUE(cb.open(other_window).ok());  // as another program
        ASSERT_TRUE(cb.empty().ok());
        ASSERT_TRUE(cb.set_data(format, bytes).ok());
        ASSERT_TRUE(cb.close().ok());
    }
    ClipSnapshot clipboard() { return svc->clipboard_snapshot(); }

    std::vector<std::string> log_codes() const {
        std::vector<std::string> codes;
        const std::string text = read_bytes(dir / "translate.log");
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t end = text.find("\r\n", pos);
            const std::string line = text.substr(pos, end - pos);
            codes.push_back(line.size() > 20 ? line.substr(20) : line);  // after "YYYY-MM-DD HH:MM:SS "
            if (end == std::string::npos) break;
            pos = end + 2;
        }
        return codes;
    }
    std::string last_pill_text() const {
        const auto pills = svc->pills();
        return pills.empty() ? std::string() : pills.back().text;
    }
    std::string en(std::string_view key) const { return std::string(lookup_text("en", key)); }
};

}  // namespace vl::test
