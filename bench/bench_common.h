// What the benchmarks share: the dictionary folder they run on (VL_DATA, else the folder
// the build assembles), the engine loaded from it once, and per-word timings reported as
// median, 99th percentile and maximum.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "vl-core/src/dict.h"
#include "vl-core/src/engine.h"

namespace vl::bench {

inline std::filesystem::path dict_folder() {
    if (const char* env = std::getenv("VL_DATA"); env && *env) return env;
#ifdef VL_BUILD_DICT_DIR
    return VL_BUILD_DICT_DIR;
#else
    return "dict";
#endif
}

// A folder with at least one word list: anything less would measure an empty engine.
inline bool folder_usable(const std::filesystem::path& dir) {
    std::error_code ec;
    return std::filesystem::exists(dir / "ru_words.txt", ec) || std::filesystem::exists(dir / "en_words.txt", ec);
}

// Marks the benchmark skipped when there is no usable dictionary folder.
inline bool skip_without_dictionary(benchmark::State& state) {
    if (folder_usable(dict_folder())) return false;
    const std::string msg = "no dictionary folder at " + dict_folder().string() + " (set VL_DATA)";
    state.SkipWithError(msg.c_str());
    return true;
}

// The engine of the dictionary folder, loaded on first use; null without a usable folder.
inline Engine* shared_engine() {
    static std::unique_ptr<Engine> engine = [] {
        const std::filesystem::path dir = dict_folder();
        if (!folder_usable(dir)) return std::unique_ptr<Engine>();
        return std::make_unique<Engine>(load_engine(dir));
    }();
    return engine.get();
}

// CPU time of this thread: unlike the wall clock it leaves out time the machine gave to
// other processes, which on a busy build machine would swamp the worst case.
inline double thread_cpu_us() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// Wall clock and thread CPU time of each word of a pass.
class WordTimes {
public:
    void reserve(std::size_t n) {
        wall_us_.reserve(n);
        cpu_us_.reserve(n);
    }
    void clear() {
        wall_us_.clear();
        cpu_us_.clear();
    }
    bool empty() const { return wall_us_.empty(); }

    // Runs f() for one word, keeps its times and returns what f returned (not void).
    template <class F>
    auto measure(F&& f) {
        const double c0 = thread_cpu_us();
        const auto t0 = std::chrono::steady_clock::now();
        auto result = f();
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = thread_cpu_us();
        wall_us_.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        cpu_us_.push_back(c1 - c0);
        return result;
    }

    // Counters words, median_us, p99_us, max_us, mean_us, cpu_median_us and cpu_max_us;
    // none when no word was timed.
    void report(benchmark::State& state) {
        if (empty()) return;
        std::sort(wall_us_.begin(), wall_us_.end());
        std::sort(cpu_us_.begin(), cpu_us_.end());
        auto at = [](const std::vector<double>& v, double q) {
            return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
        };
        double sum = 0;
        for (const double m : wall_us_) sum += m;
        state.counters["words"] = static_cast<double>(wall_us_.size());
        state.counters["median_us"] = at(wall_us_, 0.5);
        state.counters["p99_us"] = at(wall_us_, 0.99);
        state.counters["max_us"] = wall_us_.back();
        state.counters["mean_us"] = sum / static_cast<double>(wall_us_.size());
        state.counters["cpu_median_us"] = at(cpu_us_, 0.5);
        state.counters["cpu_max_us"] = cpu_us_.back();
    }

private:
    std::vector<double> wall_us_;
    std::vector<double> cpu_us_;
};

}  // namespace vl::bench
