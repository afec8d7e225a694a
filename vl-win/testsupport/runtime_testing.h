// A fresh runtime per test: a start whose tracker is a script and whose waits are short,
// and a stop that ends and joins the three threads and empties the registration cell so
// the next test registers its own. Linked into the tests only.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vl-win/src/runtime.h"
#include "vl-win/src/runtime_internal.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl::win::testing {

struct TestRuntimeOptions {
    std::filesystem::path data_dir;
    std::filesystem::path dict_dir;     // empty: a folder without dictionaries
    detail::TrackerCall script;         // empty: the real tracker
    std::function<void(AppEvent)> on_event;
    bool diagnostics = false;
    RuntimePacing pacing{std::chrono::milliseconds(500), std::chrono::milliseconds(8), std::chrono::milliseconds(15)};
};

std::shared_ptr<Runtime> start_test_runtime(TestRuntimeOptions options);

// Ends the engine, hook and notification threads, joins them and clears the cell.
void stop_runtime(const std::shared_ptr<Runtime>& runtime);

// Stops the runtime when the test ends.
class RuntimeGuard {
public:
    explicit RuntimeGuard(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
    ~RuntimeGuard() { stop_runtime(runtime_); }
    RuntimeGuard(const RuntimeGuard&) = delete;
    RuntimeGuard& operator=(const RuntimeGuard&) = delete;
    Runtime& operator*() const { return *runtime_; }
    Runtime* operator->() const { return runtime_.get(); }
    const std::shared_ptr<Runtime>& get() const { return runtime_; }

private:
    std::shared_ptr<Runtime> runtime_;
};

#if defined(VL_BUILD_DIR) && defined(VL_SOURCE_DIR)
// The dictionary folder the build assembled, else the sources' one (the test targets
// alone know where those are).
inline std::filesystem::path dict_folder() {
    const std::filesystem::path built = std::filesystem::path(VL_BUILD_DIR) / "dict";
    if (std::filesystem::exists(built / "ru.txt")) return built;
    return std::filesystem::path(VL_SOURCE_DIR) / "dict";
}
#endif

}  // namespace vl::win::testing

namespace vl::win::testing {

// A fresh empty folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, std::string_view text);
// The lines of a log without their CR LF and without the leading time stamp.
std::vector<std::string> log_codes(const std::filesystem::path& path);

// Polls `pred` every millisecond until it holds or `limit` has passed.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sleeps until `t`, the last stretch by yielding: timed keys need finer steps than a
// sleep gives.
inline void sleep_until_precise(std::chrono::steady_clock::time_point t) {
    const auto coarse = t - std::chrono::microseconds(300);
    if (std::chrono::steady_clock::now() < coarse) std::this_thread::sleep_until(coarse);
    while (std::chrono::steady_clock::now() < t) std::this_thread::yield();
}

// Nothing queued, held or in progress on the engine's side; with `enter_tab_too` a held
// Enter or Tab counts as in progress as well.
bool engine_at_rest(Runtime& rt, bool enter_tab_too = false);
// Waits until the desktop's input, the engine thread and what it typed have all come to
// rest, three looks in a row; false when one of them never settles.
bool wait_at_rest(sys::SimDesktop& d, Runtime& rt, bool enter_tab_too = false);

}  // namespace vl::win::testing
