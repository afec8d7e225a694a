#include "vl-win/testsupport/runtime_testing.h"

namespace vl::win::testing {

std::shared_ptr<Runtime> start_test_runtime(TestRuntimeOptions options) {
    RuntimeConfig config;
    config.data_dir = options.data_dir;
    config.on_event = std::move(options.on_event);
    config.diagnostics = options.diagnostics;
    detail::StartOptions start;
    start.pacing = options.pacing;
    start.tracker_call = std::move(options.script);
    const std::filesystem::path dict =
        options.dict_dir.empty() ? options.data_dir / "no-dictionaries" : options.dict_dir;
    return detail::start_runtime_with(dict, std::move(config), std::move(start));
}

void stop_runtime(const std::shared_ptr<Runtime>& runtime) {
    if (!runtime) return;
    {
        std::lock_guard lock(runtime->queue_lock);
        runtime->stopping.store(true);
    }
    runtime->queue_ready.notify_all();
    if (runtime->engine_thread.joinable()) runtime->engine_thread.join();
    wait_word_stats_saved(runtime->word_stats);  // a writer thread may still hold the Runtime
    detail::quit_hook_loop(*runtime);
    if (runtime->hook_thread.joinable()) runtime->hook_thread.join();
    runtime->app_tx.reset();
    if (runtime->notification_thread.joinable()) runtime->notification_thread.join();
    std::shared_ptr<Runtime> registered = detail::take_registered_runtime();
    (void)registered;
}

}  // namespace vl::win::testing

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

namespace vl::win::testing {

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    for (;;) {
        path_ = std::filesystem::temp_directory_path() /
                ("vl-win-test-" + std::to_string(rd()) + "-" + std::to_string(serial++));
        std::error_code ec;
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<std::string> log_codes(const std::filesystem::path& path) {
    std::vector<std::string> codes;
    const std::string text = read_text(path);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // "YYYY-MM-DD HH:MM:SS " is 20 bytes.
        codes.push_back(line.size() >= 20 ? line.substr(20) : line);
        pos = end + 2;
    }
    return codes;
}

bool engine_at_rest(Runtime& rt, bool enter_tab_too) {
    if (rt.engine_busy.load() || rt.hold_input.load()) return false;
    if (enter_tab_too && rt.enter_tab_held.load()) return false;
    {
        std::lock_guard lock(rt.queue_lock);
        if (!rt.queue.empty()) return false;
    }
    std::lock_guard lock(rt.held_lock);
    return rt.held_keys.empty();
}

bool wait_at_rest(sys::SimDesktop& d, Runtime& rt, bool enter_tab_too) {
    for (int stable = 0; stable < 3;) {
        if (!d.settle()) return false;
        if (!eventually([&] { return engine_at_rest(rt, enter_tab_too); })) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stable = engine_at_rest(rt, enter_tab_too) ? stable + 1 : 0;
    }
    return d.settle();
}

}  // namespace vl::win::testing
