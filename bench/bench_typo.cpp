// fix_typo on the real dictionary folder (VL_DATA, else the folder the build assembles)
// over a few thousand unknown words, made by mutating common English and Russian words
// deterministically, at each correction level. The fix runs on the keystroke path while
// the user's input is held: target at level max, median under 2 ms and worst case under
// 20 ms per word. Each pass reports the per-word median, 99th percentile and maximum.
//   build/.../bench/bench_typo --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"
#include "vl-core/src/text.h"
#include "vl-core/src/typo.h"

namespace {

std::filesystem::path dict_folder() {
    if (const char* env = std::getenv("VL_DATA"); env && *env) return env;
#ifdef VL_BUILD_DICT_DIR
    return VL_BUILD_DICT_DIR;
#else
    return "dict";
#endif
}

bool folder_usable(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::exists(dir / "ru_words.txt", ec) || std::filesystem::exists(dir / "en_words.txt", ec);
}

vl::Engine* shared_engine() {
    static std::unique_ptr<vl::Engine> engine = [] {
        const std::filesystem::path dir = dict_folder();
        if (!folder_usable(dir)) return std::unique_ptr<vl::Engine>();
        return std::make_unique<vl::Engine>(vl::load_engine(dir));
    }();
    return engine.get();
}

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

// CPU time of this thread: unlike the wall clock it leaves out time the machine gave to
// other processes, which on a busy build machine would swamp the worst case.
double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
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
    vl::Engine* e = shared_engine();
    if (!e) {
        const std::string msg = "no dictionary folder at " + dict_folder().string() + " (set VL_DATA)";
        state.SkipWithError(msg.c_str());
        return;
    }
    const std::vector<std::string>& words = bench_words();
    vl::CorrectionOptions options = e->options;
    options.level = static_cast<vl::CorrectionLevel>(state.range(0));
    state.SetLabel(std::string(vl::level_name(options.level)));

    std::vector<double> micros;  // wall clock
    std::vector<double> cpu;     // thread CPU time
    micros.reserve(words.size());
    cpu.reserve(words.size());
    std::size_t fixed = 0;
    for (auto _ : state) {
        vl::set_options(*e, vl::pack_options(options));  // a cold cache: every word is searched
        micros.clear();
        cpu.clear();
        fixed = 0;
        for (const std::string& w : words) {
            const double c0 = thread_cpu_us();
            const auto t0 = std::chrono::steady_clock::now();
            std::string fix = vl::fix_typo(*e, w);
            const auto t1 = std::chrono::steady_clock::now();
            const double c1 = thread_cpu_us();
            benchmark::DoNotOptimize(fix);
            fixed += fix.empty() ? 0 : 1;
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            cpu.push_back(c1 - c0);
        }
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    std::sort(cpu.begin(), cpu.end());
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    double sum = 0;
    for (const double m : micros) sum += m;
    state.counters["words"] = static_cast<double>(micros.size());
    state.counters["fixed"] = static_cast<double>(fixed);
    state.counters["median_us"] = at(micros, 0.5);
    state.counters["p99_us"] = at(micros, 0.99);
    state.counters["max_us"] = micros.back();
    state.counters["mean_us"] = sum / static_cast<double>(micros.size());
    state.counters["cpu_median_us"] = at(cpu, 0.5);
    state.counters["cpu_max_us"] = cpu.back();
}

BENCHMARK(BM_FixTypo)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
