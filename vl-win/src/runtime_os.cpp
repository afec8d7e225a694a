#include "vl-win/src/runtime_os.h"

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <set>
#include <fstream>
#include <system_error>

namespace vl::win {

std::chrono::nanoseconds clock_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

LocalTime local_time_now() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool write_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                        std::string_view bytes) {
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, target, ec);
    return !ec;
}

const std::uint64_t kOwnInputMarker = 0x564C4F57;
const std::uint64_t kReplayMarker = 0x564C5250;

std::size_t send_key_inputs(const std::vector<KeyInput>& records) { return records.size(); }
bool async_key_down(std::uint16_t) { return false; }
bool command_modifier_down() { return false; }
std::string process_name_of_window(std::uintptr_t) { return {}; }
void ensure_fault_log(const std::filesystem::path&) {}

namespace {
std::mutex g_hook_lock;
std::condition_variable g_hook_cv;
std::set<std::thread::id> g_hook_quit;
}  // namespace

void run_hook_messages() {
    std::unique_lock lock(g_hook_lock);
    g_hook_cv.wait(lock, [] { return g_hook_quit.count(std::this_thread::get_id()) != 0; });
    g_hook_quit.erase(std::this_thread::get_id());
}

void quit_hook_messages(std::thread::id id) {
    {
        std::lock_guard lock(g_hook_lock);
        g_hook_quit.insert(id);
    }
    g_hook_cv.notify_all();
}

}  // namespace vl::win
