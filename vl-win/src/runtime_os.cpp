#include "vl-win/src/runtime_os.h"

#include <algorithm>

#include "vl-core/src/text.h"
#include "vl-win/src/runtime.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/fault_sink.h"
#include "vl-win/src/utf16.h"

namespace vl::win {

std::chrono::nanoseconds clock_now() { return sys::os().now(); }

LocalTime local_time_now() {
    const sys::CalendarTime t = sys::os().local_time();
    return LocalTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

bool write_file_durably(const std::filesystem::path& target, const std::filesystem::path& temp,
                        std::string_view bytes) {
    return sys::write_file_durably(target, bytes, temp).ok();
}

std::size_t send_key_inputs(const std::vector<KeyInput>& records) {
    if (records.empty()) return 0;
    // The hook counts our events as it sees them: a hold ends only once the hook is past
    // them, and with them past every key queued before them.
    auto count_from = [&](std::size_t first, std::uint64_t marker) {
        return static_cast<std::uint64_t>(std::count_if(records.begin() + static_cast<std::ptrdiff_t>(first),
                                                        records.end(),
                                                        [&](const KeyInput& r) { return r.extra == marker; }));
    };
    const std::uint64_t own = count_from(0, kOwnInputMarker), replay = count_from(0, kReplayMarker);
    const std::shared_ptr<Runtime> rt = own + replay > 0 ? registered_runtime() : nullptr;
    if (!rt) return sys::input().send_input(std::span<const KeyInput>(records.data(), records.size()));
    std::lock_guard lock(rt->inject_lock);
    rt->own_sent.fetch_add(own);
    rt->replay_sent.fetch_add(replay);
    const std::size_t sent = sys::input().send_input(std::span<const KeyInput>(records.data(), records.size()));
    if (sent < records.size()) {
        rt->own_sent.fetch_sub(count_from(sent, kOwnInputMarker));
        rt->replay_sent.fetch_sub(count_from(sent, kReplayMarker));
    }
    return sent;
}

bool async_key_down(std::uint16_t vk) { return (sys::input().async_key_state(vk) & 0x8000) != 0; }

bool command_modifier_down() {
    for (std::uint16_t vk : {std::uint16_t{17}, std::uint16_t{18}, std::uint16_t{91}, std::uint16_t{92}})
        if (async_key_down(vk)) return true;
    return false;
}

std::string process_name_of_window(std::uintptr_t window) {
    if (window == 0) return {};
    const sys::WindowOwner owner = sys::desktop().window_owner(window);
    if (owner.process == 0) return {};
    const sys::SysResult<std::u16string> image = sys::desktop().process_image_path(owner.process);
    if (!image.ok()) return {};
    const std::u16string& path = image.value();
    const std::size_t slash = path.find_last_of(u"\\/");
    return to_lower(utf8_from_utf16(slash == std::u16string::npos ? path : path.substr(slash + 1)));
}

void ensure_fault_log(const std::filesystem::path& data_dir) {
    sys::set_fault_folder(data_dir);  // the application's own folder wins when it set one
    sys::install_fault_sink();
}

}  // namespace vl::win
