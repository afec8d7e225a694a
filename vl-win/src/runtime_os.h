// The few system services the runtime core takes from the os layer, in the form it uses
// them: the clock every stored time and comparison comes from (settable on the simulated
// desktop), the local time of log stamps, and the durable write of user files.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <string_view>
#include <vector>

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

// One keyboard input record of an injected batch.
struct KeyInput {
    std::uint16_t vk = 0;
    std::uint16_t scan = 0;
    std::uint32_t flags = 0;
    std::uint64_t extra = 0;
};
inline constexpr std::uint32_t kKeyExtended = 0x1;
inline constexpr std::uint32_t kKeyUp = 0x2;
inline constexpr std::uint32_t kKeyUnicode = 0x4;
extern const std::uint64_t kOwnInputMarker;
extern const std::uint64_t kReplayMarker;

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

// The hook thread's work: installs the two low-level hooks (their procedures pass every
// event for now) and runs the thread's message loop until quit_hook_messages.
void run_hook_messages();
// Ends run_hook_messages on the thread given (tests).
void quit_hook_messages(std::thread::id id);

}  // namespace vl::win
