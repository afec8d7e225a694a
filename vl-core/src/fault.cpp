#include "vl-core/src/fault.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>

namespace vl {
namespace {

std::atomic<FaultSink> g_sink{nullptr};

[[noreturn]] void default_sink(const char* file, int line) {
    std::fprintf(stderr, "panic %s:%d\n", file, line);
    std::fflush(stderr);
    std::_Exit(101);
}

}  // namespace

void set_fault_sink(FaultSink sink) { g_sink.store(sink); }

void fault(const char* file, int line) {
    if (FaultSink sink = g_sink.load()) sink(file, line);
    // A sink that returns is treated as the default one.
    default_sink(file, line);
}

std::thread spawn_thread(std::function<void()> body) {
    try {
        return std::thread([body = std::move(body)] {
            try {
                body();
            } catch (...) {
                fault(__FILE__, __LINE__);
            }
        });
    } catch (const std::system_error&) {
        fault("failed to spawn thread", 0);
    }
}

}  // namespace vl
