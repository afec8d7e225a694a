// Self-update: SHA-256 throughput, and a 50 MB installer downloaded from the loopback
// stand-in with its digest computed on the fly and verified on disk (dry run: nothing
// is started).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "vl-app/src/update/updater.h"
#include "vl-core/src/sha256.h"

#ifdef VL_BENCH_FAKE_SERVICES
#include "vl-net/fake/fake_services.h"
#include "vl-net/fake/update_site.h"
#endif

namespace {

std::string filler(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 1;
    for (char& c : s) {
        x = x * 1664525 + 1013904223;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

void BM_Sha256(benchmark::State& state) {
    const std::string data = filler(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        vl::Sha256 s;
        s.update(data);
        auto d = s.finish();
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(64)->Arg(65536)->Arg(16 << 20);

#ifdef VL_BENCH_FAKE_SERVICES
void BM_Download50MB(benchmark::State& state) {
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(v);
    constexpr std::size_t size = 50 * 1000 * 1000;
    vl::fake::FakeServices services;
    vl::fake::UpdateSite site(services.server(), "9.9.9", filler(size));
    const auto temp = std::filesystem::temp_directory_path() / ("vl-bench-update-" + std::to_string(::getpid()));
    vl::app::UpdateEnv env;
    env.net = services.net_config();
    env.manifest_override = site.manifest_url();
    env.dry_run = true;
    env.temp_dir = temp;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(temp);
        std::string last;
        vl::app::UpdateHost host;
        host.log = [&](std::string_view c) { last = c; };
        vl::app::Updater updater(host, env, std::make_unique<vl::app::RecordingLauncher>());
        updater.check_for_update(false);
        state.ResumeTiming();
        updater.download_and_install();
        ok = ok && last == "update_ready_dryrun";
    }
    std::filesystem::remove_all(temp);
    if (!ok) state.SkipWithError("the download did not verify");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_Download50MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
