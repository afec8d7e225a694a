// The system services the runtime core takes from the os and input layers, in the form
// it uses them: the clock every stored time and comparison comes from (settable on the
// simulated desktop), the local time of log stamps, the durable write of user files,
// injection and key state, and the hook thread's loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vl-win/src/sys/input.h"

namespace vl::win {

struct LocalTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// The os layer's monotonic clock.
std::chrono::nanoseconds clock_now();
LocalTime local_time_now();

// Writes `bytes` to `temp`, flushes it to disk and renames it over `target`. False on any
// failure; the old target is then untouched.
bool write_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                        std::string_view bytes);

using KeyInput = sys::KeyInput;
using sys::kKeyExtended;
using sys::kKeyUnicode;
using sys::kKeyUp;
using sys::kOwnInputMarker;
using sys::kReplayMarker;

// Sends the records in one batch; answers how many went out.
std::size_t send_key_inputs(const std::vector<KeyInput>& records);
// The key is down now (the high bit of the asynchronous key state).
bool async_key_down(std::uint16_t vk);
// Ctrl, Alt, left Win or right Win is down now.
bool command_modifier_down();
// The lowercased executable file name of the window's process; empty when unknown.
std::string process_name_of_window(std::uintptr_t window);
// Gives the fault sink its folder unless the application set one.
void ensure_fault_log(const std::filesystem::path& data_dir);

}  // namespace vl::win
