// One keystroke through handle_event on the simulated field: a letter inside a word, and
// the space that ends a known word (planned, nothing to fix). Uses the dictionary folder
// of the build tree (VL_DATA overrides it); an absent folder gives an empty engine.
//
//   build/<dir>/bench/bench_tracker --benchmark_repetitions=5 --benchmark_report_aggregates_only
#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "bench/bench_common.h"
#include "vl-core/sim/sim_platform.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace {

const vl::Engine& engine() {
    static const vl::Engine e = vl::load_engine(vl::bench::dict_folder());
    return e;
}

// A session that has typed a few words already, so the field is known and adopted.
struct Typing {
    vl::sim::SimSession session{engine()};
    Typing() { session.type("so we meet again and talk "); }

    void keep_records_small() {
        auto& p = session.platform;
        if (p.edit_records.size() > 1024) p.clear_records();
    }
};

void BM_PlainCharacter(benchmark::State& state) {
    Typing t;
    auto& s = t.session;
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
    std::size_t i = 0;
    for (auto _ : state) {
        s.platform.now += 80;
        vl::handle_event(s.engine, s.tracker, s.platform, vl::InputEvent::Char{char32_t(letters[i % letters.size()])});
        // Stay inside one word of ordinary length.
        if (++i % 8 == 0) s.tracker.word.assign("wo");
    }
}
BENCHMARK(BM_PlainCharacter);

void BM_WordEndWithoutFix(benchmark::State& state) {
    Typing t;
    auto& s = t.session;
    static const std::array<std::string, 6> words = {"hello", "world", "привет", "because", "работа", "the"};
    std::size_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.tracker.word = words[i++ % words.size()];
        s.tracker.word_starts_sentence = false;
        t.keep_records_small();
        state.ResumeTiming();
        s.platform.now += 80;
        vl::handle_event(s.engine, s.tracker, s.platform, vl::InputEvent::Char{U' '});
    }
}
BENCHMARK(BM_WordEndWithoutFix);

}  // namespace

BENCHMARK_MAIN();
