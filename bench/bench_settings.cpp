// One settings change with a large settings file: 80,000 members in `keys` that name no
// action (kept and written back by every save), about 6 MB on disk. A change serialises
// the whole record and writes it durably under the folder's file lock.
//   build/.../bench/bench_settings --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "vl-app/src/settings_file.h"

namespace {

namespace fs = std::filesystem;

vl::Settings big_settings(std::size_t members) {
    vl::Settings s = vl::default_settings();
    char name[64];
    for (std::size_t i = 0; i < members; ++i) {
        std::snprintf(name, sizeof name, "unknown_action_member_%08zu", i);
        s.keys[name] = "Ctrl+Alt+Shift+F12 and some more text to make it long";
    }
    return s;
}

struct Folder {
    fs::path path;
    Folder() {
        path = fs::temp_directory_path() / ("vl-bench-settings-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_SerializeSettings(benchmark::State& state) {
    const vl::Settings s = big_settings(static_cast<std::size_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = vl::serialize_settings(s);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SerializeSettings)->Arg(80000)->Arg(300000)->Unit(benchmark::kMillisecond);

// What a click on a switch costs: change one field and save the whole record.
void BM_SettingsChange(benchmark::State& state) {
    vl::Settings s = big_settings(static_cast<std::size_t>(state.range(0)));
    Folder dir;
    for (auto _ : state) {
        s.typos = !s.typos;
        if (!vl::save_settings(s, dir.path)) state.SkipWithError("save failed");
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(dir.path / vl::kSettingsFile, ec));
}
BENCHMARK(BM_SettingsChange)->Arg(80000)->Unit(benchmark::kMillisecond);

// The start-up read of the same file.
void BM_LoadLargeSettings(benchmark::State& state) {
    Folder dir;
    (void)vl::save_settings(big_settings(static_cast<std::size_t>(state.range(0))), dir.path);
    for (auto _ : state) {
        vl::LoadedSettings loaded = vl::load_settings(dir.path);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadLargeSettings)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
