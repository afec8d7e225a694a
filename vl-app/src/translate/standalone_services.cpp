#include "vl-app/src/translate/standalone_services.h"

#include <algorithm>
#include <thread>

#include "vl-win/src/events.h"
#include "vl-win/src/protect.h"
#include "vl-win/src/runtime_ops.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/clipboard.h"
#include "vl-win/src/sys/desktop.h"
#include "vl-win/src/sys/input.h"
#include "vl-win/src/sys/os.h"

namespace vl {
namespace {

constexpr std::uint32_t kActivityDictation = 0x1;
constexpr std::uint32_t kActivityTranslate = 0x2;

constexpr std::uint16_t kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkLWin = 0x5B, kVkRWin = 0x5C,
                        kVkLShift = 0xA0, kVkRShift = 0xA1, kVkLMenu = 0xA4, kVkRMenu = 0xA5,
                        kVkUnassigned = 0xE8;

bool down(int vk) { return (sys::input().async_key_state(vk) & 0x8000) != 0; }

sys::KeyInput key(std::uint16_t vk, bool up) {
    sys::KeyInput k;
    k.vk = vk;
    k.scan = static_cast<std::uint16_t>(sys::input().map_virtual_key(vk, sys::kMapVkToVsc));
    k.flags = up ? sys::kKeyUp : 0;
    k.extra = sys::kOwnInputMarker;
    return k;
}

}  // namespace

StandaloneServices::StandaloneServices(std::filesystem::path data_dir, Settings settings,
                                       std::shared_ptr<win::Runtime> runtime)
    : data_dir_(std::move(data_dir)),
      runtime_(std::move(runtime)),
      activity_(runtime_ ? runtime_->dictation_listening : own_activity_),
      settings_(std::move(settings)) {}

FocusTarget StandaloneServices::focus_target() {
    FocusTarget t;
    t.window = sys::desktop().foreground_window();
    if (t.window == 0) return t;
    t.control = t.window;
    const sys::WindowOwner owner = sys::desktop().window_owner(t.window);
    if (owner.thread == 0) return t;
    auto info = sys::desktop().gui_thread_info(owner.thread);
    if (info.ok() && info->focus != 0) t.control = info->focus;
    return t;
}

bool StandaloneServices::modifiers_down() {
    return down(kVkControl) || down(kVkMenu) || down(kVkLWin) || down(kVkRWin);
}

ClipSnapshot StandaloneServices::clipboard_snapshot() { return win::clipboard_snapshot(); }
std::optional<ClipSnapshot> StandaloneServices::try_clipboard_snapshot() { return win::try_clipboard_snapshot(); }

bool StandaloneServices::clipboard_restore(const ClipSnapshot& snapshot) { return win::clipboard_restore(snapshot); }

std::optional<std::string> StandaloneServices::clipboard_text() { return win::clipboard_text(); }

// Only the answer to paste goes through here: it is never the user's own copy.
bool StandaloneServices::set_clipboard_text(std::string_view text) { return win::set_clipboard_text(text, true); }

std::uint32_t StandaloneServices::clipboard_sequence() { return sys::clipboard().sequence_number(); }

bool StandaloneServices::send_ctrl_key(char letter) {
    std::vector<sys::KeyInput> batch;
    const bool alt_or_win = down(kVkMenu) || down(kVkLWin) || down(kVkRWin);
    // A lone Alt or Win release would open a menu or the start screen: a tap of an
    // unassigned key in between stops that.
    if (alt_or_win) {
        batch.push_back(key(kVkUnassigned, false));
        batch.push_back(key(kVkUnassigned, true));
    }
    for (std::uint16_t vk : {kVkLMenu, kVkRMenu, kVkLWin, kVkRWin, kVkLShift, kVkRShift})
        if (down(vk)) batch.push_back(key(vk, true));
    if (down(kVkShift) && !down(kVkLShift) && !down(kVkRShift)) batch.push_back(key(kVkShift, true));
    const bool ctrl_held = down(kVkControl);
    if (!ctrl_held) batch.push_back(key(kVkControl, false));
    batch.push_back(key(static_cast<std::uint16_t>(letter), false));
    batch.push_back(key(static_cast<std::uint16_t>(letter), true));
    if (!ctrl_held) batch.push_back(key(kVkControl, true));
    return sys::input().send_input(batch) == batch.size();
}

bool StandaloneServices::input_handled(WindowHandle window, std::chrono::milliseconds limit) {
    if (window == 0) return true;
    return sys::desktop().round_trip(window, static_cast<std::uint32_t>(std::max<long long>(limit.count(), 1)));
}

bool StandaloneServices::copied_by(WindowHandle window) {
    const sys::Hwnd owner = sys::clipboard().current_owner();
    if (owner == 0 || window == 0) return false;
    const sys::Pid by = sys::desktop().window_owner(owner).process;
    return by != 0 && by == sys::desktop().window_owner(window).process;
}

std::chrono::nanoseconds StandaloneServices::now() { return sys::os().now(); }

bool StandaloneServices::dictation_live() { return (activity_.load() & kActivityDictation) != 0; }

void StandaloneServices::set_dictation_live(bool live) {
    if (live)
        activity_.fetch_or(kActivityDictation);
    else
        activity_.fetch_and(~kActivityDictation);
}

void StandaloneServices::note_inserted_text(std::string_view text) {
    {
        std::lock_guard lock(m_);
        inserted_.emplace_back(text);
    }
    if (runtime_) win::note_inserted_text(*runtime_, text);
}

void StandaloneServices::reset_tracker() {
    {
        std::lock_guard lock(m_);
        ++resets_;
    }
    if (runtime_) win::push_event(*runtime_, InputEvent::Reset{});
}

void StandaloneServices::watch_activity(bool on) {
    if (on)
        activity_.fetch_or(kActivityTranslate);
    else
        activity_.fetch_and(~kActivityTranslate);
}

Settings StandaloneServices::settings_snapshot() {
    std::lock_guard lock(m_);
    return settings_;
}

void StandaloneServices::set_settings(const Settings& settings) {
    std::lock_guard lock(m_);
    settings_ = settings;
}

std::string StandaloneServices::unprotect_key(std::string_view stored) {
    return win::unprotect_secret(stored).value_or(std::string());
}

bool StandaloneServices::reject_device_key(std::string_view stored) {
    std::lock_guard lock(m_);
    if (stored.empty() || settings_.account.device_key != stored) return false;
    settings_.account.device_key.clear();
    return true;
}

void StandaloneServices::show_pill(const PillNotice& notice) {
    std::lock_guard lock(m_);
    pills_.push_back(notice);
}

void StandaloneServices::show_result(std::string_view title, std::string_view lead, std::string_view text) {
    std::lock_guard lock(m_);
    results_.push_back(ShownResult{std::string(title), std::string(lead), std::string(text)});
}

std::vector<PillNotice> StandaloneServices::pills() const {
    std::lock_guard lock(m_);
    return pills_;
}

std::vector<ShownResult> StandaloneServices::results() const {
    std::lock_guard lock(m_);
    return results_;
}

std::vector<std::string> StandaloneServices::inserted() const {
    std::lock_guard lock(m_);
    return inserted_;
}

std::size_t StandaloneServices::resets() const {
    std::lock_guard lock(m_);
    return resets_;
}

std::optional<std::string> protect_device_key(std::string_view key) { return win::protect_secret(key); }

}  // namespace vl
