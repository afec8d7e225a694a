#include "vl-app/src/startup.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>

#include "vl-core/src/fault.h"
#include "vl-win/src/logs.h"
#include "vl-win/src/sys/fault_sink.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef VL_BUILD_DICT_DIR
#define VL_BUILD_DICT_DIR "dict"
#endif

namespace vl::app {
namespace fs = std::filesystem;

std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

fs::path resolve_data_dir(const Env& env) {
    if (auto home = env("VELMORA_HOME")) return fs::path(*home);
    if (auto appdata = env("APPDATA")) return fs::path(*appdata) / "Velmora";
    return fs::path("Velmora");
}

fs::path dictionary_dir(const Env& env, const fs::path& exe_dir, const fs::path& fallback) {
    if (auto data = env("VL_DATA")) return fs::path(*data);
    const fs::path beside = exe_dir / "data";
    std::error_code ec;
    const fs::file_status st = fs::status(beside / "ru_words.txt", ec);
    if (!ec && fs::exists(st)) return beside;
    return fallback;
}

fs::path executable_dir() {
#if defined(_WIN32)
    wchar_t buf[32768];
    const DWORD n = GetModuleFileNameW(nullptr, buf, static_cast<DWORD>(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return fs::path();
    return fs::path(std::wstring(buf, n)).parent_path();
#else
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
#endif
}

fs::path dictionary_dir() { return dictionary_dir(process_env, executable_dir(), fs::path(VL_BUILD_DICT_DIR)); }

void append_correction_line(const fs::path& data_dir, std::string_view text) {
    win::log_correction_to(data_dir, text);
}

void install_panic_log(const fs::path& data_dir) {
    sys::set_fault_folder(data_dir);
    sys::install_fault_sink();
}

namespace {
std::mutex g_label_mutex;
std::string g_label;
}  // namespace

void set_action_label(std::string_view label) {
    std::lock_guard lock(g_label_mutex);
    g_label.assign(label);  // keeps its storage
}

std::string action_label() {
    std::lock_guard lock(g_label_mutex);
    return g_label;
}

void handle_run_event(shell::RunEvent& event, const std::function<void()>& flush_word_stats) {
    if (!event.exit_code) {
        event.refuse();
        return;
    }
    if (flush_word_stats) flush_word_stats();
}

namespace {
void* stack_thread_body(void* arg) {
    auto* body = static_cast<std::function<void()>*>(arg);
    try {
        (*body)();
    } catch (...) {
        ::vl::fault(__FILE__, __LINE__);
    }
    return nullptr;
}
}  // namespace

void run_with_stack(std::size_t bytes, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_t thread;
    if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, bytes) != 0 ||
        pthread_create(&thread, &attr, &stack_thread_body, &body) != 0) {
        ::vl::fault("unable to create thread with 8MiB stack", 0);
    }
    pthread_attr_destroy(&attr);
    pthread_join(thread, nullptr);
}

}  // namespace vl::app
