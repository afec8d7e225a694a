#include "vl-win/src/autostart.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "vl-core/src/fault.h"
#include "vl-win/src/package.h"
#include "vl-win/src/sys/backend.h"

namespace vl::win {
namespace {

constexpr std::u16string_view kTaskId = u"VelmoraStartup";

bool is_installed_name(std::u16string_view file) {
    constexpr std::u16string_view kName = u"velmora.exe";
    if (file.size() != kName.size()) return false;
    for (std::size_t i = 0; i < file.size(); ++i) {
        char16_t c = file[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != kName[i]) return false;
    }
    return true;
}

std::u16string_view file_name_of(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u"\\/");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool is_on(StartupTaskState s) { return s == StartupTaskState::enabled || s == StartupTaskState::enabled_by_policy; }

// The worker's answer, shared with a waiter that may have given up.
struct TaskSlot {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    StartupTaskAnswer answer;
};

}  // namespace

bool is_installed_build() {
    if (package_family_name()) return true;
    const sys::SysResult<std::u16string> exe = sys::os().exe_path();
    return exe.ok() && is_installed_name(file_name_of(exe.value()));
}

std::optional<std::filesystem::path> startup_shortcut_path() {
    const std::optional<std::u16string> appdata = sys::os().env(u"APPDATA");
    if (!appdata) return std::nullopt;
    return std::filesystem::path(*appdata) / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup" /
           "Velmora.lnk";
}

StartupTaskAnswer startup_task_call(StartupTaskOp op) {
    sys::SysResult<StartupTaskState> r = sys::services().startup_task(kTaskId, op);
    if (!r.ok())
        return StartupTaskAnswer{std::nullopt, r.error().code == sys::kStartupTaskNotObtained ? "startup_task_missing"
                                                                                              : "startup_task_failed"};
    return StartupTaskAnswer{r.value(), {}};
}

StartupTaskAnswer run_startup_task(StartupTaskOp op) {
    auto slot = std::make_shared<TaskSlot>();
    spawn_thread([slot, op] {
        StartupTaskAnswer answer;
        try {
            answer = startup_task_call(op);
        } catch (...) {
            answer = StartupTaskAnswer{std::nullopt, "startup_task_failed"};
        }
        std::lock_guard lock(slot->m);
        slot->answer = std::move(answer);
        slot->done = true;
        slot->cv.notify_all();
    }).detach();
    // The limit runs on the os clock, which the simulated desktop lets tests move.
    const auto deadline = sys::os().now() + kStartupTaskLimit;
    std::unique_lock lock(slot->m);
    while (!slot->done) {
        if (sys::os().now() >= deadline) return StartupTaskAnswer{std::nullopt, "startup_task_failed"};
        slot->cv.wait_for(lock, std::chrono::milliseconds(5));
    }
    return slot->answer;
}

Outcome set_autostart(bool enable) {
    if (package_family_name()) {
        const StartupTaskAnswer r = run_startup_task(enable ? StartupTaskOp::enable : StartupTaskOp::disable);
        if (!r.state) return Outcome::failure(r.error);
        if (!enable) return Outcome::success();
        switch (*r.state) {
            case StartupTaskState::enabled:
            case StartupTaskState::enabled_by_policy: return Outcome::success();
            case StartupTaskState::disabled_by_user: return Outcome::failure("startup_disabled_by_user");
            case StartupTaskState::disabled_by_policy: return Outcome::failure("startup_disabled_by_policy");
            default: return Outcome::failure("startup_not_enabled");
        }
    }
    const std::optional<std::filesystem::path> link = startup_shortcut_path();
    if (!link) return Outcome::failure("startup_folder_unknown");
    if (!enable) {
        const sys::SysStatus removed = sys::remove_file(*link);
        if (removed.ok() || removed.error().code == sys::kErrorFileNotFound) return Outcome::success();
        return Outcome::failure("startup_remove_failed");
    }
    const sys::SysResult<std::u16string> exe = sys::os().exe_path();
    if (!exe.ok()) return Outcome::failure("startup_exe_unknown");
    const std::u16string& target = exe.value();
    const std::size_t slash = target.find_last_of(u"\\/");
    const std::u16string folder = slash == std::u16string::npos ? std::u16string() : target.substr(0, slash);
    if (!sys::services().create_shortcut(link->u16string(), target, folder).ok())
        return Outcome::failure("startup_link_failed");
    return Outcome::success();
}

bool autostart_enabled() {
    if (package_family_name()) {
        const StartupTaskAnswer r = run_startup_task(StartupTaskOp::query);
        return r.state && is_on(*r.state);
    }
    const std::optional<std::filesystem::path> link = startup_shortcut_path();
    return link && sys::file_exists(*link);
}

}  // namespace vl::win
