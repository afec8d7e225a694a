#include "vl-app/src/voice/sim_voice_services.h"

#include "vl-app/src/voice/dictation.h"
#include "vl-app/src/voice/voice_log.h"
#include "vl-core/src/base64.h"
#include "vl-win/src/utf16.h"

namespace vl {

std::string protected_key(const std::string& key) {
    sys::SysResult<std::string> blob = sys::services().protect(key);
    return blob ? base64_encode(*blob) : std::string();
}

SimVoiceServices::SimVoiceServices(sys::SimDesktop& desktop, std::filesystem::path data_dir, Settings settings)
    : desktop_(desktop), data_dir_(std::move(data_dir)), settings_(std::move(settings)) {}

void SimVoiceServices::set_settings(const Settings& s) {
    std::lock_guard lock(mutex_);
    settings_ = s;
}

Settings SimVoiceServices::settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void SimVoiceServices::set_note_write(std::function<bool(const std::filesystem::path&, std::string_view)> write) {
    std::lock_guard lock(mutex_);
    note_write_ = std::move(write);
}

void SimVoiceServices::set_insert_failure(std::optional<std::string> error) {
    std::lock_guard lock(mutex_);
    insert_failure_ = std::move(error);
}

#define VL_SIM_GETTER(type, name, member) \
    type SimVoiceServices::name() const { \
        std::lock_guard lock(mutex_);     \
        return member;                    \
    }
VL_SIM_GETTER(std::vector<VoicePill>, pills, pills_)
VL_SIM_GETTER(std::vector<std::optional<double>>, levels, levels_)
VL_SIM_GETTER(std::vector<VoiceResult>, results, results_)
VL_SIM_GETTER(std::vector<std::string>, sounds, sounds_)
VL_SIM_GETTER(std::vector<std::string>, inserted, inserted_)
VL_SIM_GETTER(std::size_t, taps, taps_)
VL_SIM_GETTER(std::size_t, account_refreshes, refreshes_)
#undef VL_SIM_GETTER

VoiceServices SimVoiceServices::services() {
    VoiceServices sv;
    sv.capture_focus = [] { return capture_focus(); };
    sv.insert_text = [this](std::string_view text) -> std::optional<std::string> {
        {
            std::lock_guard lock(mutex_);
            if (insert_failure_) return insert_failure_;
        }
        const std::u16string units = win::utf16_units(text);
        std::vector<sys::KeyInput> inputs;
        inputs.reserve(units.size() * 2);
        for (char16_t u : units) {
            inputs.push_back({0, static_cast<std::uint16_t>(u), sys::kKeyUnicode, 0, sys::kOwnInputMarker});
            inputs.push_back(
                {0, static_cast<std::uint16_t>(u), sys::kKeyUnicode | sys::kKeyUp, 0, sys::kOwnInputMarker});
        }
        const std::uint32_t sent = sys::input().send_input(inputs);
        desktop_.settle();
        if (sent != inputs.size())
            return "send_partial_" + std::to_string(sent) + "_of_" + std::to_string(inputs.size());
        std::lock_guard lock(mutex_);
        inserted_.emplace_back(text);
        return std::nullopt;
    };
    sv.needs_leading_space = [this] {
        const FocusPair f = capture_focus();
        if (!f.focus) return false;
        const std::u16string text = desktop_.text(f.focus);
        const std::size_t caret = desktop_.caret(f.focus);
        if (caret == 0 || caret > text.size()) return false;
        const char16_t c = text[caret - 1];
        return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n';
    };
    sv.tap_key = [this](std::uint16_t vk) {
        const std::uint16_t scan = static_cast<std::uint16_t>(sys::input().map_virtual_key(vk, sys::kMapVkToVsc));
        const sys::KeyInput both[2] = {{vk, scan, 0, 0, sys::kOwnInputMarker},
                                       {vk, scan, sys::kKeyUp, 0, sys::kOwnInputMarker}};
        const bool ok = sys::input().send_input(both) == 2;
        desktop_.settle();
        std::lock_guard lock(mutex_);
        if (ok) ++taps_;
        return ok;
    };
    sv.play_sound = [this](const std::filesystem::path& file) {
        (void)sys::services().play_sound(file.u16string());
        std::lock_guard lock(mutex_);
        sounds_.push_back(file.filename().string());
    };
    sv.system_sound_path = [](std::string_view name) {
        return std::filesystem::path(kWindowsMedia) / std::filesystem::path(std::string(name));
    };
    sv.dictionary_dir = [this] { return data_dir_ / "dict"; };
    sv.activity_set = [this](std::uint32_t bits) { activity_.fetch_or(bits); };
    sv.activity_clear = [this](std::uint32_t bits) { activity_.fetch_and(~bits); };
    sv.show_pill = [this](const VoicePill& p) {
        std::lock_guard lock(mutex_);
        pills_.push_back(p);
    };
    sv.emit_pill_level = [this](std::optional<double> level) {
        std::lock_guard lock(mutex_);
        levels_.push_back(level);
    };
    sv.show_result = [this](const std::string& title, const std::string& lead, const std::string& text) {
        std::lock_guard lock(mutex_);
        results_.push_back({title, lead, text});
    };
    sv.settings_snapshot = [this] { return settings(); };
    sv.unprotect_secret = [](std::string_view stored) -> std::optional<std::string> {
        std::optional<std::string> blob = base64_decode(stored);
        if (!blob) return std::nullopt;
        sys::SysResult<std::string> clear = sys::services().unprotect(*blob);
        if (!clear) return std::nullopt;
        return *clear;
    };
    sv.reject_device_key = [this](std::string_view stored) {
        std::lock_guard lock(mutex_);
        if (settings_.account.device_key.empty() || settings_.account.device_key != stored) return false;
        settings_.account.device_key.clear();
        return true;
    };
    sv.add_voice_note = [this](std::string_view text, long long seconds, bool partial) {
        NotesServices notes;
        {
            std::lock_guard lock(mutex_);
            notes.write_file = note_write_;
        }
        return add_voice_note(data_dir_, text, seconds, partial, notes);
    };
    sv.account_refresh = [this] {
        std::lock_guard lock(mutex_);
        ++refreshes_;
    };
    sv.log = [dir = data_dir_](std::string_view text) { voice_log_line(dir, text); };
    return sv;
}

}  // namespace vl
