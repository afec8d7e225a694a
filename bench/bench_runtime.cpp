// The runtime's hot spots: how long an event waits in the queue before the tracker gets
// it (push_event to the tracker call), and what saving 200,000 word counts costs the
// engine lock (only the counting) next to the copy under the statistics lock and the
// whole sorted write outside every lock; and what the interface's word count costs
// while another thread holds the engine lock for 2 s.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "bench_common.h"
#include "vl-win/src/events.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/sim/sim_desktop.h"
#include "vl-win/src/word_stats.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path fresh_folder(const char* name) {
    const auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A real engine thread on a simulated desktop whose tracker call only stamps the time:
// the measure is the queue's hand-over, push to call.
void BM_PushEventToTrackerCall(benchmark::State& state) {
    vl::sys::SimDesktop desk;
    const auto dir = fresh_folder("vl-bench-runtime-push");
    std::atomic<std::int64_t> called_at{0};
    std::atomic<std::uint64_t> calls{0};
    vl::win::RuntimeConfig config;
    config.data_dir = dir;
    vl::win::detail::StartOptions options;
    options.tracker_call = [&](vl::win::EngineState&, vl::Platform&, const std::optional<vl::InputEvent>& e) {
        if (!e) return;
        called_at.store(Clock::now().time_since_epoch().count());
        calls.fetch_add(1);
    };
    auto rt = vl::win::detail::start_runtime_with(dir / "none", std::move(config), std::move(options));

    std::vector<double> us;
    for (auto _ : state) {
        const std::uint64_t before = calls.load();
        const auto t0 = Clock::now();
        vl::win::push_event(*rt, vl::InputEvent::Char{'a'});
        while (calls.load() == before) {
        }
        const auto t1 = Clock::time_point(Clock::duration(called_at.load()));
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // Let the thread finish its turn and go back to waiting, as between two keys.
        while (rt->engine_busy.load()) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    state.counters["max_us"] = us.back();
    // The runtime's threads run for the life of the process.
}
BENCHMARK(BM_PushEventToTrackerCall)->Iterations(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

std::string random_word(std::mt19937& rng) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    std::uniform_int_distribution<int> len(3, 12), letter(0, 25);
    std::string w;
    const int n = len(rng);
    for (int i = 0; i < n; ++i) w += kLetters[letter(rng)];
    return w;
}

// 200,000 counted words. Per round: a batch of 50 finished words counted under a stand-in
// engine lock (what the engine thread holds it for), then the save the batch made due:
// the copy under the statistics lock and the sorted durable write with no lock held.
void BM_WriteWordStats200k(benchmark::State& state) {
    vl::sys::SimDesktop desk;
    const auto dir = fresh_folder("vl-bench-runtime-stats");
    vl::win::WordStatsStore store;
    std::mt19937 rng(7);
    while (store.stats.counts.size() < 200000) store.stats.counts[random_word(rng)] = 1 + static_cast<std::uint32_t>(rng() % 50);
    std::vector<vl::win::EditRecord> batch;
    for (int i = 0; i < 50; ++i) {
        std::string w = random_word(rng);
        batch.push_back(vl::win::EditRecord{w, "word", w});
    }
    std::mutex engine_lock;
    std::vector<double> engine_us, copy_us, write_us;
    for (auto _ : state) {
        vl::win::DeferredAppends appends;
        auto t0 = Clock::now();
        {
            std::lock_guard lock(engine_lock);
            benchmark::DoNotOptimize(vl::win::record_edits(store, dir, batch, appends));
        }
        auto t1 = Clock::now();
        vl::win::WordStatsCopy copy = vl::win::copy_word_stats(store, vl::win::SaveWhen::due);
        auto t2 = Clock::now();
        vl::win::write_word_stats(store, dir, std::move(copy));
        auto t3 = Clock::now();
        engine_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        copy_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        write_us.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["engine_lock_us"] = median(engine_us);
    state.counters["stats_lock_copy_us"] = median(copy_us);
    state.counters["sort_write_us"] = median(write_us);
    state.counters["words"] = static_cast<double>(store.stats.counts.size());
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(dir / "words.tsv"));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteWordStats200k)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// personal_word_count on the main thread while the engine lock is held for 2 s (a long
// field read, a hung control): every call must return at once. Reports the mean and the
// slowest single call; fails when a call ran after the hold ended.
void BM_PersonalWordCountWhileEngineLockHeld(benchmark::State& state) {
    vl::sys::SimDesktop desk;
    const auto dir = fresh_folder("vl-bench-runtime-count");
    {
        std::ofstream personal(dir / "personal.txt", std::ios::binary);
        for (int i = 0; i < 5000; ++i) personal << "word" << i << "\r\n";
    }
    vl::win::RuntimeConfig config;
    config.data_dir = dir;
    auto rt = vl::win::detail::start_runtime_with(dir / "none", std::move(config), {});
    std::atomic<bool> held{false}, released{false};
    std::thread holder([&] {
        std::lock_guard lock(rt->engine_lock);
        held.store(true);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        released.store(true);
    });
    while (!held.load()) {
    }
    double worst_ns = 0, total_ns = 0;
    std::size_t count = 0, calls = 0;
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto t0 = Clock::now();
        count = vl::win::personal_word_count(*rt);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(count);
        worst_ns = std::max(worst_ns, ns);
        total_ns += ns;
        ++calls;
        samples.push_back(ns);
    }
    const bool inside = !released.load();
    holder.join();
    if (!inside) state.SkipWithError("the hold ended before the calls did");
    if (count != 5000) state.SkipWithError("wrong count");
    state.counters["mean_ns"] = total_ns / static_cast<double>(calls);
    state.counters["max_ns"] = worst_ns;
    std::sort(samples.begin(), samples.end());
    state.counters["p99_ns"] = samples.empty() ? 0 : samples[samples.size() * 99 / 100];
    state.counters["p9999_ns"] = samples.empty() ? 0 : samples[samples.size() * 9999 / 10000];
}
BENCHMARK(BM_PersonalWordCountWhileEngineLockHeld)->Iterations(1000000)->Unit(benchmark::kNanosecond)->UseRealTime();

BENCHMARK_MAIN();
