// Engine load and dictionary lookups on the real dictionary folder (VL_DATA, else the
// folder the build assembles). Targets: load under 100 ms and 40 MB; is_known_word and
// word_score under 1 us median.
//   build/.../bench/bench_engine --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <malloc.h>

#include "bench/bench_common.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace {

using vl::bench::dict_folder;
using vl::bench::shared_engine;
using vl::bench::skip_without_dictionary;

std::size_t heap_bytes() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Resident set size in bytes (Linux).
std::size_t rss_bytes() {
    std::ifstream f("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    f >> pages >> resident;
    return resident * 4096;
}

void BM_LoadEngine(benchmark::State& state) {
    if (skip_without_dictionary(state)) return;
    const std::filesystem::path dir = dict_folder();
    double heap_mb = 0, rss_mb = 0;
    for (auto _ : state) {
        const std::size_t heap0 = heap_bytes();
        const std::size_t rss0 = rss_bytes();
        auto engine = std::make_unique<vl::Engine>(vl::load_engine(dir));
        benchmark::DoNotOptimize(engine.get());
        state.PauseTiming();
        heap_mb = static_cast<double>(heap_bytes() - heap0) / (1024.0 * 1024.0);
        rss_mb = static_cast<double>(rss_bytes() - rss0) / (1024.0 * 1024.0);
        engine.reset();
        state.ResumeTiming();
    }
    state.counters["heap_MB"] = heap_mb;
    state.counters["rss_growth_MB"] = rss_mb;
}
BENCHMARK(BM_LoadEngine)->Unit(benchmark::kMillisecond)->Iterations(10);

// A mix of what a typist finishes: common and rare words of both languages, capitals,
// words typed in the wrong layout and misspellings.
const std::vector<std::string>& sample_words() {
    static const std::vector<std::string> words = {
        "привет", "Москва", "сегодня", "ёлка", "разговаривать", "ghbdtn", "the", "Hello",
        "because", "kubernetes", "рныыы", "teh", "whaterver", "руддщ", "несомненно", "developer",
        "окно", "Window", "Превосходительство", "x",
    };
    return words;
}

void BM_IsKnownWord(benchmark::State& state) {
    if (skip_without_dictionary(state)) return;
    const vl::Engine& e = *shared_engine();
    const auto& words = sample_words();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::is_known_word(e, words[i]));
        if (++i == words.size()) i = 0;
    }
}
BENCHMARK(BM_IsKnownWord);

void BM_WordScore(benchmark::State& state) {
    if (skip_without_dictionary(state)) return;
    const vl::Engine& e = *shared_engine();
    const auto& words = sample_words();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::word_score(e, words[i], (i & 1) != 0));
        if (++i == words.size()) i = 0;
    }
}
BENCHMARK(BM_WordScore);

void BM_FormsRank(benchmark::State& state) {
    if (skip_without_dictionary(state)) return;
    const vl::Engine& e = *shared_engine();
    if (!e.forms) {
        state.SkipWithError("the dictionary folder has no ru_forms.bin");
        return;
    }
    const auto& words = sample_words();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::forms_rank(*e.forms, words[i]));
        if (++i == words.size()) i = 0;
    }
}
BENCHMARK(BM_FormsRank);

void BM_RussianRank(benchmark::State& state) {
    if (skip_without_dictionary(state)) return;
    const vl::Engine& e = *shared_engine();
    const auto& words = sample_words();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vl::russian_rank(e, words[i]));
        if (++i == words.size()) i = 0;
    }
}
BENCHMARK(BM_RussianRank);

}  // namespace

BENCHMARK_MAIN();
