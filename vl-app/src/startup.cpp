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
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/fault_sink.h"
#include "vl-win/src/sys/os.h"
#include "vl-win/src/utf16.h"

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
#if defined(_WIN32)
    // The narrow environment is in the system code page: "Иван" would not survive it.
    std::u16string wide;
    for (const char* p = name; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
    const wchar_t* v = _wgetenv(reinterpret_cast<const wchar_t*>(wide.c_str()));
    if (!v) return std::nullopt;
    return win::utf8_from_utf16(reinterpret_cast<const char16_t*>(v));
#else
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
#endif
}

std::optional<std::string> system_folder(UserFolder folder) {
#if defined(_WIN32)
    static constexpr sys::Guid kRoaming{0x3eb685db, 0x65f9, 0x4cf6, {0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d}};
    static constexpr sys::Guid kLocal{0xf1b32785, 0x6fba, 0x4fcf, {0x9d, 0x55, 0x7b, 0x8e, 0x7f, 0x15, 0x70, 0x91}};
    auto r = sys::services().known_folder(folder == UserFolder::roaming_app_data ? kRoaming : kLocal);
    if (!r.ok() || r.value().empty()) return std::nullopt;
    return win::utf8_from_utf16(r.value());
#else
    (void)folder;
    return std::nullopt;
#endif
}

namespace {
std::optional<std::string> user_folder(const Env& env, const UserFolders& folders, UserFolder which,
                                       const char* variable) {
    if (folders) {
        if (auto known = folders(which)) return known;
    }
    return env(variable);
}
}  // namespace

fs::path resolve_data_dir(const Env& env, const UserFolders& folders) {
    if (auto home = env("VELMORA_HOME")) return sys::path_from_utf8(*home);
    if (auto appdata = user_folder(env, folders, UserFolder::roaming_app_data, "APPDATA")) {
        return sys::path_from_utf8(*appdata) / "Velmora";
    }
    return fs::path("Velmora");
}

fs::path resolve_data_dir(const Env& env) { return resolve_data_dir(env, UserFolders()); }

fs::path web_view_data_dir(const Env& env, const UserFolders& folders, const fs::path& data_dir) {
    if (env("VELMORA_HOME")) return data_dir;  // a folder of its own: everything stays in it
    if (auto local = user_folder(env, folders, UserFolder::local_app_data, "LOCALAPPDATA")) {
        return sys::path_from_utf8(*local) / "Velmora";
    }
    return data_dir;
}

std::optional<std::string> missing_dictionary_file(const fs::path& dir) {
    static constexpr const char* kFiles[] = {"ru_words.txt", "en_words.txt", "ru.txt", "en.txt", "bg_ru.txt",
                                             "bg_en.txt", "ru_extra.txt", "ru_forms.bin"};
    for (const char* name : kFiles) {
        std::ifstream in(dir / name, std::ios::binary);
        char first = 0;
        if (!in || !in.get(first)) return std::string(name);
    }
    return std::nullopt;
}

fs::path dictionary_dir(const Env& env, const fs::path& exe_dir, const fs::path& fallback) {
    if (auto data = env("VL_DATA")) return sys::path_from_utf8(*data);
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

fs::path dictionary_dir() {
    const fs::path exe = executable_dir();
#if defined(_WIN32)
    // A folder of the build machine means nothing where the program is installed.
    return dictionary_dir(process_env, exe, exe / "data");
#else
    return dictionary_dir(process_env, exe, fs::path(VL_BUILD_DICT_DIR));
#endif
}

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
