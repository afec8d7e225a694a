#include "vl-win/src/sys/fault_sink.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <string>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/backend.h"

namespace vl::sys {
namespace {

// Written once and never freed, so the sink reads it without a lock.
std::atomic<const std::filesystem::path*> g_folder{nullptr};
std::atomic<bool> g_reporting{false};

[[noreturn]] void report(const char* file, int line) {
    // A fault while reporting one (or on a second thread at the same moment) only ends
    // the process.
    if (g_reporting.exchange(true)) exit_process_now(101);
    if (const std::filesystem::path* folder = g_folder.load()) {
        // A plain append that takes no log lock: the fault may have struck while a log
        // writer held one. The os clock takes no lock either.
        const CalendarTime t = os().local_time();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", t.year, t.month, t.day, t.hour,
                      t.minute, t.second);
        std::string text = stamp;
        text += "panic ";
        text += file ? file : "?";
        // A fault with no place in the source (line 0) is named by its text alone, as
        // "failed to spawn thread".
        if (line > 0) {
            text += ':';
            text += std::to_string(line);
        }
        text += "\r\n";
        (void)append_file(*folder / "correction.log", text);
    }
    exit_process_now(101);
}

void sink(const char* file, int line) { report(file, line); }

[[noreturn]] void on_terminate() { report(__FILE__, __LINE__); }

}  // namespace

bool set_fault_folder(const std::filesystem::path& folder) {
    if (g_folder.load() != nullptr) return false;
    auto* copy = new std::filesystem::path(folder);
    const std::filesystem::path* expected = nullptr;
    if (g_folder.compare_exchange_strong(expected, copy)) return true;
    delete copy;
    return false;
}

void install_fault_sink() {
    set_fault_sink(&sink);
    std::set_terminate(&on_terminate);
}

}  // namespace vl::sys
