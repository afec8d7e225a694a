// AssetTable::get over the compiled-in pages' files: every one of them once (what a
// settings window's first load and its pictures ask for, and more), target median under
// 30 ms; one text file ("/app.js", the largest), target median under 1 ms.
//   build/.../bench/bench_assets --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstddef>

#include "vl-app/src/asset_table.h"

namespace {

void BM_GetEveryAsset(benchmark::State& state) {
    const vl::app::AssetTable table = vl::app::embedded_assets();
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& e : table.entries()) {
            auto got = table.get(e.key);
            benchmark::DoNotOptimize(got);
            bytes += got ? got->size() : 0;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["files"] = static_cast<double>(table.size());
}
BENCHMARK(BM_GetEveryAsset)->Unit(benchmark::kMillisecond);

void BM_GetOneTextFile(benchmark::State& state, const char* key) {
    const vl::app::AssetTable table = vl::app::embedded_assets();
    for (auto _ : state) {
        auto got = table.get(key);
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK_CAPTURE(BM_GetOneTextFile, app_js, "/app.js")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetOneTextFile, fonts_css, "/fonts.css")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_GetOneTextFile, qrcode_js, "/qrcode.js")->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
