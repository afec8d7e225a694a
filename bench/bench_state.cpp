// The pages' state document: one build_ui_state with a signed-in account, a sign-in view
// with both countdowns and an account record, as every push and the 60 s refresh do it.
//   build/.../bench/bench_state --benchmark_repetitions=5
// The system's answers are fixed stand-ins, so the figure is the document's own cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "vl-app/src/app.h"
#include "vl-app/src/ui/state.h"

namespace {

std::shared_ptr<vl::app::App> make_app() {
    auto app = std::make_shared<vl::app::App>();
    app->settings = vl::default_settings();
    app->settings.account.device_key = "dpapi:key";
    app->data_dir = "/tmp/velmora";
    auto& s = app->services;
    s.packaged = [] { return false; };
    s.settings.is_installed_build = [] { return true; };
    s.autostart_enabled = [] { return true; };
    s.exe_path = [] { return std::optional<std::string>("C:\\Program Files\\Velmora\\velmora.exe"); };
    s.tray_icon_state = [](std::string_view) { return std::uint8_t{0}; };
    s.unprotect_secret = [](const std::string& stored) { return stored.substr(6); };
    s.real_data_path = [](const std::filesystem::path& p) { return p; };
    s.fill_defaults();
    auto account = vl::app::lock_account(*app->account);
    const auto now = std::chrono::steady_clock::now();
    account->login_view = vl::Json{{"step", "done"}, {"session", "s"}, {"door", "email"}};
    account->expires_at = now + std::chrono::seconds(300);
    account->resend_at = now + std::chrono::seconds(30);
    account->account_record = vl::Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "a***@b.c"}}}};
    return app;
}

void BM_BuildUiState(benchmark::State& state) {
    auto app = make_app();
    for (auto _ : state) {
        vl::Json doc = vl::app::build_ui_state(*app);
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_BuildUiState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
