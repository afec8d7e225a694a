// fix_typo on the real dictionary folder (VL_DATA, else the folder the build assembles)
// over a few thousand unknown words, made by mutating common English and Russian words
// deterministically, at each correction level. The fix runs on the keystroke path while
// the user's input is held: target at level max, median under 2 ms and worst case under
// 20 ms per word. Each pass reports the per-word median, 99th percentile and maximum.
//   build/.../bench/bench_typo --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "bench/bench_common.h"
#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"
#include "vl-core/src/typo.h"

namespace {

using vl::bench::shared_engine;

bool small_letters_only(std::u32string_view w, bool russian) {
    for (const char32_t c : w)
        if (russian ? !vl::is_cyrillic_lower(c) : !vl::is_latin_lower(c)) return false;
    return true;
}

// Typing slips of one or two edits: a neighbouring key, a dropped, doubled or swapped
// letter, or a stray letter. Deterministic: the same words on every run and machine.
std::vector<std::string> mutated_words(const vl::Engine& e, bool russian, std::size_t wanted) {
    const vl::RankTable& words = russian ? e.ru_words : e.en_words;
    const vl::LetterLists& neighbours = russian ? e.keyboard.ru_neighbours : e.keyboard.en_neighbours;
    const std::u32string alphabet = russian ? U"абвгдеёжзийклмнопрстуфхцчшщъыьэюя" : U"abcdefghijklmnopqrstuvwxyz";

    std::vector<std::u32string> sources;
    words.for_each([&](std::string_view w, std::uint32_t rank) {
        if (rank >= 40000 || sources.size() >= 20000) return;
        std::u32string u = vl::utf8_to_u32(w);
        if (u.size() >= 4 && u.size() <= 14 && small_letters_only(u, russian)) sources.push_back(std::move(u));
    });
    std::vector<std::string> out;
    if (sources.empty()) return out;

    std::mt19937 rng(russian ? 20240601u : 20240602u);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::unordered_set<std::string> seen;
    for (std::size_t attempts = 0; out.size() < wanted && attempts < wanted * 20; ++attempts) {
        std::u32string w = sources[pick(sources.size())];
        const std::size_t edits = 1 + pick(3) / 2;  // one edit twice as often as two
        for (std::size_t k = 0; k < edits && w.size() > 2; ++k) {
            const std::size_t i = pick(w.size());
            switch (pick(6)) {
                case 0:
                case 1: {
                    const auto it = neighbours.find(w[i]);
                    if (it != neighbours.end() && !it->second.empty()) w[i] = it->second[pick(it->second.size())];
                    break;
                }
                case 2: w.erase(i, 1); break;
                case 3: w.insert(i, 1, w[i]); break;
                case 4:
                    if (i + 1 < w.size()) std::swap(w[i], w[i + 1]);
                    break;
                default: w.insert(i, 1, alphabet[pick(alphabet.size())]); break;
            }
        }
        std::string typed = vl::u32_to_utf8(w);
        if (vl::is_known_word(e, typed) || !seen.insert(typed).second) continue;
        out.push_back(std::move(typed));
    }
    return out;
}

const std::vector<std::string>& bench_words() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> all;
        if (const vl::Engine* e = shared_engine()) {
            all = mutated_words(*e, false, 2000);
            std::vector<std::string> ru = mutated_words(*e, true, 2000);
            all.insert(all.end(), ru.begin(), ru.end());
        }
        return all;
    }();
    return words;
}

void BM_FixTypo(benchmark::State& state) {
    if (vl::bench::skip_without_dictionary(state)) return;
    vl::Engine* e = shared_engine();
    const std::vector<std::string>& words = bench_words();
    vl::CorrectionOptions options = e->options;
    options.level = static_cast<vl::CorrectionLevel>(state.range(0));
    state.SetLabel(std::string(vl::level_name(options.level)));

    vl::bench::WordTimes times;
    times.reserve(words.size());
    std::size_t fixed = 0;
    for (auto _ : state) {
        vl::set_options(*e, vl::pack_options(options));  // a cold cache: every word is searched
        times.clear();
        fixed = 0;
        for (const std::string& w : words) {
            std::string fix = times.measure([&] { return vl::fix_typo(*e, w); });
            benchmark::DoNotOptimize(fix);
            fixed += fix.empty() ? 0 : 1;
        }
    }
    if (times.empty()) return;
    state.counters["fixed"] = static_cast<double>(fixed);
    times.report(state);
}

BENCHMARK(BM_FixTypo)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
