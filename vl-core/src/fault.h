// Internal faults. A failed check, an escaped exception or a thread that cannot start
// ends the whole process: no thread dies alone while others wait on it (a dead engine
// thread with input held would swallow every key).
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace vl {

// Called with the place of the fault; must not return. The runtime installs one that
// writes "panic {file}:{line}" to its log and ends the process with status 101.
using FaultSink = void (*)(const char* file, int line);

// Sets the process-wide sink; nullptr restores the default (stderr, then exit 101).
void set_fault_sink(FaultSink sink);

// Reports a fault at file:line through the sink and ends the process.
[[noreturn]] void fault(const char* file, int line);

// Starts a thread whose escaped exception becomes a fault; a thread that cannot be
// started is a fault too ("failed to spawn thread").
std::thread spawn_thread(std::function<void()> body);

}  // namespace vl

#define VL_CHECK(cond)                                 \
    do {                                               \
        if (!(cond)) ::vl::fault(__FILE__, __LINE__);  \
    } while (0)
