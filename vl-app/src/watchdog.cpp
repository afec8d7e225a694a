#include "vl-app/src/watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "vl-app/src/app.h"
#include "vl-app/src/pages.h"
#include "vl-app/src/startup.h"
#include "vl-core/src/channel.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/sys/backend.h"

namespace vl::app {

std::string hang_dump_name(const sys::CalendarTime& t) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "hang-%04d-%02d-%02d-%02d-%02d-%02d.dmp", static_cast<int>(t.year),
                  static_cast<int>(t.month), static_cast<int>(t.day), static_cast<int>(t.hour),
                  static_cast<int>(t.minute), static_cast<int>(t.second));
    return buf;
}

std::vector<std::filesystem::path> hang_dump_entries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = sys::path_to_utf8(it->path().filename());
        if (name.size() >= 9 && name.rfind("hang-", 0) == 0 && name.compare(name.size() - 4, 4, ".dmp") == 0) {
            out.push_back(it->path());
        }
    }
    return out;
}

void run_watchdog(shell::Shell& shell) {
    auto app = app_of(shell);
    if (!app) return;
    const auto every = app->services.limits.watchdog_every;
    const auto wait = app->services.limits.watchdog_wait;
    for (;;) {
        std::this_thread::sleep_for(every);
        auto [tx, rx] = make_channel<char>();
        const auto start = std::chrono::steady_clock::now();
        if (!shell.post([tx = std::move(tx)] { tx.send(0); })) return;
        char got = 0;
        RecvStatus answer = rx.recv_for(got, wait);
        // The exit's own work (the flush of the word counts) is no hang: no report, and
        // once the loop has ended with it there is nothing left to watch.
        while (answer != RecvStatus::item && app->exiting) {
            if (answer == RecvStatus::closed) return;
            answer = rx.recv_for(got, wait);
        }
        if (answer == RecvStatus::item) continue;
        std::string label = action_label();
        if (label.empty()) label = "unknown";
        win::log_correction(*app->runtime, "main_stalled_" + label);
        const std::filesystem::path dump = app->data_dir / hang_dump_name(sys::os().local_time());
        const std::string error = app->services.write_minidump(dump);
        auto dumps = hang_dump_entries(app->data_dir);
        std::sort(dumps.begin(), dumps.end());
        for (std::size_t i = 0; i + 3 < dumps.size(); ++i) (void)sys::remove_file(dumps[i]);
        win::log_correction(*app->runtime, error.empty() ? std::string("hang_dump_written") : "hang_dump_failed_" + error);
        if (!rx.recv()) return;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        win::log_correction(*app->runtime, "main_recovered_" + std::to_string(ms.count()) + "ms");
    }
}

void run_ui_refresh(shell::Shell& shell) {
    auto app = app_of(shell);
    if (!app) return;
    const auto every = app->services.limits.ui_refresh;
    for (;;) {
        std::this_thread::sleep_for(every);
        // Ends with the loop, like the watchdog: nothing is pushed to windows that are gone.
        if (!shell.post([] {})) return;
        push_ui_state(shell);
    }
}

}  // namespace vl::app
