// The simulated desktop's clipboard (formats with an owner and a sequence number, and
// other programs that keep it open), an in-memory HKEY_CURRENT_USER with keys that refuse
// access, a data protection that is reversible and tagged with the user, recorded shell,
// sound and picker calls with scripted answers, shortcuts and dumps as small real files,
// and an optional package identity with a startup task.
#include <algorithm>
#include <fstream>

#include "vl-win/src/sys/os.h"
#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

constexpr std::uint32_t kErrorClipboardNotOpen = 1418;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorInvalidData = 13;
constexpr std::uint32_t kErrorMoreData = 234;
constexpr std::uint32_t kErrorUnsupportedType = 1630;
constexpr std::uint32_t kEAccessDenied = 0x80070005u;

std::filesystem::path native(std::u16string_view path) { return std::filesystem::path(std::u16string(path)); }

bool ends_with_lnk(std::u16string_view path) {
    if (path.size() < 4) return false;
    std::u16string tail(path.substr(path.size() - 4));
    for (char16_t& c : tail)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    return tail == u".lnk";
}

std::u16string op_name(StartupTaskOp op) {
    switch (op) {
        case StartupTaskOp::disable: return u"disable";
        case StartupTaskOp::enable: return u"enable";
        case StartupTaskOp::query: return u"query";
    }
    return u"?";
}

}  // namespace

// --- clipboard

SysResult<Hwnd> SimClipboard::owner_window() {
    std::lock_guard lock(s_.m);
    if (s_.clip_window == 0) {
        if (s_.clip_window_fails) return SysError{kErrorAccessDenied, u"CreateWindowExW: access denied"};
        s_.clip_window = s_.next_hwnd;
        s_.next_hwnd += 2;
    }
    return s_.clip_window;
}

SysStatus SimClipboard::open(Hwnd owner) {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (std::chrono::steady_clock::now() < s_.clip_held_until || (s_.clip_opener != 0 && s_.clip_opener != self)) {
        ++s_.clip_open_failures;
        return SysError{kErrorAccessDenied, u"OpenClipboard: held open by another window"};
    }
    s_.clip_opener = self;
    s_.clip_open_window = owner;
    s_.clip_emptied_without_owner = false;
    return {};
}

SysStatus SimClipboard::close() {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != self) return SysError{kErrorClipboardNotOpen, u"CloseClipboard: not open"};
    s_.clip_opener = 0;
    return {};
}

SysStatus SimClipboard::empty() {
    const Tid self = sim_real_thread_id();
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != self) return SysError{kErrorClipboardNotOpen, u"EmptyClipboard: not open"};
    s_.clip_formats.clear();
    s_.clip_owner = s_.clip_open_window;
    s_.clip_emptied_without_owner = s_.clip_open_window == 0;
    ++s_.clip_seq;
    return {};
}

std::uint32_t SimClipboard::next_format(std::uint32_t after) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return 0;
    auto& f = s_.clip_formats;
    std::size_t i = 0;
    if (after != 0) {
        while (i < f.size() && f[i].first != after) ++i;
        ++i;
    }
    return i < f.size() ? f[i].first : 0;
}

SysResult<std::string> SimClipboard::data(std::uint32_t format) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return SysError{kErrorClipboardNotOpen, u"GetClipboardData: not open"};
    for (const auto& [fmt, bytes] : s_.clip_formats)
        if (fmt == format) return bytes;
    return SysError{kErrorInvalidParameter, u"GetClipboardData: no such format"};
}

SysStatus SimClipboard::set_data(std::uint32_t format, const std::string& bytes) {
    std::lock_guard lock(s_.m);
    if (s_.clip_opener != sim_real_thread_id()) return SysError{kErrorClipboardNotOpen, u"SetClipboardData: not open"};
    // As documented: emptied while opened without a window, the clipboard has no owner
    // and takes no data.
    if (s_.clip_emptied_without_owner) return SysError{kErrorClipboardNotOpen, u"SetClipboardData: no owner"};
    std::string block = bytes.empty() ? std::string(1, '\0') : bytes;
    ++s_.clip_seq;
    for (auto& [fmt, b] : s_.clip_formats)
        if (fmt == format) {
            b = std::move(block);
            return {};
        }
    s_.clip_formats.emplace_back(format, std::move(block));
    return {};
}

std::uint32_t SimClipboard::sequence_number() {
    std::lock_guard lock(s_.m);
    return s_.clip_seq;
}

Hwnd SimClipboard::current_owner() {
    std::lock_guard lock(s_.m);
    return s_.clip_owner;
}

// --- registry

SysResult<std::vector<std::u16string>> SimServices::reg_subkeys(std::u16string_view key) {
    std::lock_guard lock(s_.m);
    const std::u16string k(key);
    if (s_.registry_denied.count(k)) return SysError{kErrorAccessDenied, u"RegOpenKeyExW: access denied"};
    const std::u16string prefix = k + u"\\";
    std::vector<std::u16string> names;
    bool exists = s_.registry.count(k) != 0;
    for (const auto& [path, values] : s_.registry) {
        if (path.rfind(prefix, 0) != 0) continue;
        exists = true;
        std::u16string rest = path.substr(prefix.size());
        rest = rest.substr(0, rest.find(u'\\'));
        if (rest.size() < 256 && (names.empty() || names.back() != rest)) names.push_back(rest);
    }
    if (!exists) return SysError{kErrorFileNotFound, u"RegOpenKeyExW: no such key"};
    return names;
}

SysResult<std::u16string> SimServices::reg_string(std::u16string_view key, std::u16string_view value,
                                                  std::uint32_t max_bytes) {
    std::lock_guard lock(s_.m);
    auto k = s_.registry.find(std::u16string(key));
    if (k == s_.registry.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such key"};
    auto v = k->second.find(std::u16string(value));
    if (v == k->second.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such value"};
    if (v->second.is_dword) return SysError{kErrorUnsupportedType, u"RegGetValueW: unsupported type"};
    if ((v->second.text.size() + 1) * 2 > max_bytes) return SysError{kErrorMoreData, u"RegGetValueW: more data"};
    return v->second.text;
}

SysResult<std::uint32_t> SimServices::reg_dword(std::u16string_view key, std::u16string_view value) {
    std::lock_guard lock(s_.m);
    auto k = s_.registry.find(std::u16string(key));
    if (k == s_.registry.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such key"};
    auto v = k->second.find(std::u16string(value));
    if (v == k->second.end()) return SysError{kErrorFileNotFound, u"RegGetValueW: no such value"};
    if (!v->second.is_dword) return SysError{kErrorUnsupportedType, u"RegGetValueW: unsupported type"};
    return v->second.dword;
}

SysStatus SimServices::reg_set_dword(std::u16string_view key, std::u16string_view value, std::uint32_t data) {
    std::lock_guard lock(s_.m);
    if (s_.registry_denied.count(std::u16string(key))) return SysError{kErrorAccessDenied, u"RegSetKeyValueW: access denied"};
    SimRegValue v;
    v.is_dword = true;
    v.dword = data;
    s_.registry[std::u16string(key)][std::u16string(value)] = v;
    return {};
}

// --- shell

std::intptr_t SimServices::shell_open(std::u16string_view target) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"open " + std::u16string(target));
    return s_.script.shell_open_result;
}

SysStatus SimServices::reveal_in_folder(std::u16string_view path) {
    const bool exists = file_exists(native(path));
    std::lock_guard lock(s_.m);
    if (!exists) return SysError{kErrorFileNotFound, u"SHParseDisplayName: the file does not exist"};
    s_.shell_calls.push_back(u"reveal " + std::u16string(path));
    return {};
}

SysResult<std::u16string> SimServices::known_folder(const Guid& folder) {
    std::lock_guard lock(s_.m);
    for (const auto& [guid, path] : s_.script.known_folders)
        if (guid == folder) return path;
    if (folder == kFolderProgramFiles) return std::u16string(u"C:\\Program Files");
    return SysError{kEFail, u"SHGetKnownFolderPath: unknown folder"};
}

SysStatus SimServices::create_shortcut(std::u16string_view link_path, std::u16string_view target,
                                       std::u16string_view working_folder) {
    {
        std::lock_guard lock(s_.m);
        s_.shell_calls.push_back(u"shortcut " + std::u16string(link_path) + u" -> " + std::u16string(target));
    }
    // A small real file: the target on its first line, the working folder on the second.
    std::ofstream out(native(link_path), std::ios::binary | std::ios::trunc);
    if (!out) return SysError{0x80070003u, u"IPersistFile::Save: the path was not found"};
    out << path_to_utf8(native(target)) << '\n' << path_to_utf8(native(working_folder)) << '\n';
    out.close();
    if (!out) return SysError{kEFail, u"IPersistFile::Save: write failed"};
    return {};
}

SysResult<std::optional<std::u16string>> SimServices::pick_file(const FileDialogRequest& request) {
    SimPickAnswer answer;
    {
        std::lock_guard lock(s_.m);
        s_.pick_requests.push_back(request);
        s_.shell_calls.push_back(u"pick");
        if (s_.script.picks.empty()) return std::optional<std::u16string>{};
        answer = s_.script.picks.front();
        s_.script.picks.erase(s_.script.picks.begin());
    }
    if (!answer.failed_step.empty()) return SysError{answer.code, answer.failed_step};
    if (!answer.path) return std::optional<std::u16string>{};
    // A shortcut yields its target, as the dialog dereferences links.
    if (ends_with_lnk(*answer.path)) {
        std::ifstream in(native(*answer.path), std::ios::binary);
        std::string target;
        if (in && std::getline(in, target)) return std::optional<std::u16string>(path_from_utf8(target).u16string());
    }
    return answer.path;
}

// --- package and startup task

std::optional<std::u16string> SimServices::package_family_name() {
    std::lock_guard lock(s_.m);
    if (!s_.script.package || s_.script.package->empty()) return std::nullopt;
    return s_.script.package;
}

SysResult<StartupTaskState> SimServices::startup_task(std::u16string_view id, StartupTaskOp op) {
    std::unique_lock lock(s_.m);
    s_.shell_calls.push_back(u"startup_task " + op_name(op));
    if (!s_.script.package) return SysError{kStartupTaskNotObtained, u"StartupTask: the process has no package identity"};
    if (id != u"VelmoraStartup" || !s_.script.startup_task)
        return SysError{kStartupTaskNotObtained, u"StartupTask.GetAsync: no such task"};
    if (s_.script.startup_task_stalls) {
        ++s_.stalled_calls;
        s_.script_cv.wait(lock, [&] { return !s_.script.startup_task_stalls || s_.closing; });
        --s_.stalled_calls;
        s_.script_cv.notify_all();
        if (s_.closing) return SysError{kEFail, u"StartupTask: the desktop went away"};
    }
    if (s_.script.startup_task_fails) return SysError{kEFail, u"StartupTask: the operation failed"};
    StartupTaskState& state = *s_.script.startup_task;
    // The user's and the policy's choices are not overridden by the program.
    if (op == StartupTaskOp::enable && state == StartupTaskState::disabled) state = StartupTaskState::enabled;
    if (op == StartupTaskOp::disable && state == StartupTaskState::enabled) state = StartupTaskState::disabled;
    return state;
}

// --- protection: reversible, tagged by the user, so that a blob is read back only by the
// same user and a plain text is never taken for one

SysResult<std::string> SimServices::protect(const std::string& bytes) {
    std::lock_guard lock(s_.m);
    std::string out = "simdpapi:" + path_to_utf8(native(s_.script.user)) + ":";
    for (char c : bytes) out.push_back(static_cast<char>(c ^ 0x5A));
    return out;
}

SysResult<std::string> SimServices::unprotect(const std::string& blob) {
    std::lock_guard lock(s_.m);
    const std::string tag = "simdpapi:" + path_to_utf8(native(s_.script.user)) + ":";
    if (blob.rfind(tag, 0) != 0) return SysError{kErrorInvalidData, u"CryptUnprotectData: invalid data"};
    std::string out;
    for (std::size_t i = tag.size(); i < blob.size(); ++i) out.push_back(static_cast<char>(blob[i] ^ 0x5A));
    return out;
}

// --- sounds and dumps

bool SimServices::play_sound(std::u16string_view path) {
    std::lock_guard lock(s_.m);
    s_.shell_calls.push_back(u"sound " + std::u16string(path));
    return s_.script.sound_result;
}

SysResult<std::optional<std::uint32_t>> SimServices::write_minidump(std::u16string_view path) {
    std::optional<std::uint32_t> fail;
    {
        std::lock_guard lock(s_.m);
        fail = s_.script.dump_error;
    }
    std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
    if (!out) return SysError{kErrorPathNotFound, u"The system cannot find the path specified."};
    if (fail) return fail;  // an empty file stays behind
    out << "MDMP" << std::string(28, '\0');
    return std::optional<std::uint32_t>{};
}

// --- the driver

void sim_close_services(SimDesktop::State& s) {
    std::unique_lock lock(s.m);
    s.closing = true;
    s.script_cv.notify_all();
    s.script_cv.wait(lock, [&] { return s.stalled_calls == 0; });
}

void SimDesktop::hold_clipboard(std::chrono::milliseconds duration) {
    std::lock_guard lock(s_->m);
    s_->clip_held_until = std::chrono::steady_clock::now() + duration;
}

std::uint32_t SimDesktop::clipboard_open_failures() const {
    std::lock_guard lock(s_->m);
    return s_->clip_open_failures;
}

Hwnd SimDesktop::clipboard_owner() const {
    std::lock_guard lock(s_->m);
    return s_->clip_owner;
}

Hwnd SimDesktop::clipboard_window() const {
    std::lock_guard lock(s_->m);
    return s_->clip_window;
}

void SimDesktop::fail_clipboard_window(bool fail) {
    std::lock_guard lock(s_->m);
    s_->clip_window_fails = fail;
}

void SimDesktop::set_registry_string(std::u16string_view key, std::u16string_view value, std::u16string_view text) {
    std::lock_guard lock(s_->m);
    SimRegValue v;
    v.text = std::u16string(text);
    s_->registry[std::u16string(key)][std::u16string(value)] = v;
}

std::optional<std::uint32_t> SimDesktop::registry_dword(std::u16string_view key, std::u16string_view value) const {
    std::lock_guard lock(s_->m);
    auto k = s_->registry.find(std::u16string(key));
    if (k == s_->registry.end()) return std::nullopt;
    auto v = k->second.find(std::u16string(value));
    if (v == k->second.end() || !v->second.is_dword) return std::nullopt;
    return v->second.dword;
}

void SimDesktop::deny_registry(std::u16string_view key, bool deny) {
    std::lock_guard lock(s_->m);
    if (deny) s_->registry_denied.insert(std::u16string(key));
    else s_->registry_denied.erase(std::u16string(key));
}

void SimDesktop::script_services(const std::function<void(SimServiceScript&)>& change) {
    std::lock_guard lock(s_->m);
    change(s_->script);
    s_->script_cv.notify_all();
}

std::vector<FileDialogRequest> SimDesktop::pick_requests() const {
    std::lock_guard lock(s_->m);
    return s_->pick_requests;
}

}  // namespace vl::sys
