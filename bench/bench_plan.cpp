// plan_word on the real dictionary folder (VL_DATA, else the folder the build assembles)
// over the words of the tuning texts (tools/dictgen/tuning), typed correctly and typed in
// the wrong layout, with the previous-word language carried as the tracker carries it.
// The plan runs between the key that ends a word and the retyping: target median under
// 50 µs and worst case under 20 ms per word. Each pass starts with a cold typo cache and
// reports the per-word median, 99th percentile and maximum, wall clock and thread CPU time.
//   build/.../bench/bench_plan --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/text.h"

namespace {

std::filesystem::path dict_folder() {
    if (const char* env = std::getenv("VL_DATA"); env && *env) return env;
#ifdef VL_BUILD_DICT_DIR
    return VL_BUILD_DICT_DIR;
#else
    return "dict";
#endif
}

std::filesystem::path tuning_folder() {
#ifdef VL_SOURCE_DIR
    return std::filesystem::path(VL_SOURCE_DIR) / "tools" / "dictgen" / "tuning";
#else
    return "tools/dictgen/tuning";
#endif
}

vl::Engine* shared_engine() {
    static std::unique_ptr<vl::Engine> engine = [] {
        const std::filesystem::path dir = dict_folder();
        std::error_code ec;
        if (!std::filesystem::exists(dir / "ru_words.txt", ec) && !std::filesystem::exists(dir / "en_words.txt", ec))
            return std::unique_ptr<vl::Engine>();
        return std::make_unique<vl::Engine>(vl::load_engine(dir));
    }();
    return engine.get();
}

// The letter runs of the texts, each as typed and as typed on the other layout, in text
// order: what the tracker would hand over at a space.
struct BenchWord {
    std::string word;
    bool line_start = false;
};

std::vector<BenchWord> text_words(const vl::KeyboardTables& keys, bool wrong_layout) {
    std::vector<BenchWord> out;
    for (const char* name : {"ru.txt", "ru_docs.txt", "en.txt"}) {
        for (const std::string& line : vl::read_dictionary_lines(tuning_folder() / name)) {
            bool first = true;
            std::string word;
            auto flush = [&] {
                if (word.empty()) return;
                out.push_back({wrong_layout ? vl::convert_to_other_layout(keys, word) : word, first});
                first = false;
                word.clear();
            };
            for (const char32_t c : vl::code_points(line)) {
                if (vl::is_letter(c))
                    vl::append_utf8(word, c);
                else
                    flush();
            }
            flush();
        }
    }
    return out;
}

double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

void BM_PlanWord(benchmark::State& state) {
    vl::Engine* e = shared_engine();
    if (!e) {
        const std::string msg = "no dictionary folder at " + dict_folder().string() + " (set VL_DATA)";
        state.SkipWithError(msg.c_str());
        return;
    }
    const bool wrong_layout = state.range(0) != 0;
    const std::vector<BenchWord> words = text_words(e->keyboard, wrong_layout);
    if (words.empty()) {
        state.SkipWithError("no tuning texts found");
        return;
    }
    state.SetLabel(wrong_layout ? "wrong layout" : "typed correctly");

    std::vector<double> micros, cpu;
    micros.reserve(words.size());
    cpu.reserve(words.size());
    std::size_t changed = 0;
    for (auto _ : state) {
        vl::set_options(*e, vl::kDefaultPackedOptions);  // a cold typo cache
        micros.clear();
        cpu.clear();
        changed = 0;
        std::string previous;
        for (const BenchWord& w : words) {
            if (w.line_start) previous.clear();
            const double c0 = thread_cpu_us();
            const auto t0 = std::chrono::steady_clock::now();
            vl::WordPlan plan = vl::plan_word(*e, w.word, w.line_start, previous);
            previous = vl::word_language(*e, plan.text, previous);
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = thread_cpu_us();
            benchmark::DoNotOptimize(plan);
            changed += plan.kind == vl::PlanKind::none ? 0 : 1;
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            cpu.push_back(c1 - c0);
        }
    }
    std::sort(micros.begin(), micros.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    double sum = 0;
    for (const double m : micros) sum += m;
    state.counters["words"] = static_cast<double>(micros.size());
    state.counters["changed"] = static_cast<double>(changed);
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["mean_us"] = sum / static_cast<double>(micros.size());
    state.counters["cpu_median_us"] = at(cpu, 0.5);
    state.counters["cpu_max_us"] = cpu.back();
}

BENCHMARK(BM_PlanWord)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
