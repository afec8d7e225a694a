// plan_word on the real dictionary folder (VL_DATA, else the folder the build assembles)
// over the words of the tuning texts (tools/dictgen/tuning), typed correctly and typed in
// the wrong layout, with the previous-word language carried as the tracker carries it.
// The plan runs between the key that ends a word and the retyping: target median under
// 50 µs and worst case under 20 ms per word. Each pass starts with a cold typo cache and
// reports the per-word median, 99th percentile and maximum, wall clock and thread CPU time.
//   build/.../bench/bench_plan --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_common.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/keyboard.h"
#include "vl-core/src/plan.h"
#include "vl-core/src/text.h"

namespace {

std::filesystem::path tuning_folder() {
#ifdef VL_SOURCE_DIR
    return std::filesystem::path(VL_SOURCE_DIR) / "tools" / "dictgen" / "tuning";
#else
    return "tools/dictgen/tuning";
#endif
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

void BM_PlanWord(benchmark::State& state) {
    if (vl::bench::skip_without_dictionary(state)) return;
    vl::Engine* e = vl::bench::shared_engine();
    const bool wrong_layout = state.range(0) != 0;
    const std::vector<BenchWord> words = text_words(e->keyboard, wrong_layout);
    if (words.empty()) {
        state.SkipWithError("no tuning texts found");
        return;
    }
    state.SetLabel(wrong_layout ? "wrong layout" : "typed correctly");

    vl::bench::WordTimes times;
    times.reserve(words.size());
    std::size_t changed = 0;
    for (auto _ : state) {
        vl::set_options(*e, vl::kDefaultPackedOptions);  // a cold typo cache
        times.clear();
        changed = 0;
        std::string previous;
        for (const BenchWord& w : words) {
            if (w.line_start) previous.clear();
            // The language carried to the next word is part of the work at each word end.
            vl::WordPlan plan = times.measure([&] {
                vl::WordPlan p = vl::plan_word(*e, w.word, w.line_start, previous);
                previous = vl::word_language(*e, p.text, previous);
                return p;
            });
            benchmark::DoNotOptimize(plan);
            changed += plan.kind == vl::PlanKind::none ? 0 : 1;
        }
    }
    state.counters["changed"] = static_cast<double>(changed);
    times.report(state);
}

BENCHMARK(BM_PlanWord)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
