// The target application's thread: the desktop's pipeline hands it the keys of its field
// (under the desktop lock, which it must not wait on), the thread handles them in order.
#include "vl-win/src/sys/sim/sim_target_app.h"

#include <algorithm>

#include "vl-core/src/fault.h"
#include "vl-win/src/sys/clipboard.h"
#include "vl-win/src/sys/sim/sim_state.h"

namespace vl::sys {
namespace {

constexpr int kClipboardTries = 40;  // the application retries a clipboard held open
constexpr auto kClipboardRetry = std::chrono::milliseconds(5);
constexpr auto kClockStep = std::chrono::milliseconds(2);  // how often a delay looks at the clock

std::string utf16le_block(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    bytes.append(2, '\0');
    return bytes;
}

std::u16string text_of_block(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

// Line breaks in the field's own form: CR LF in an Edit, CR in a RichEdit.
std::u16string field_breaks(std::u16string_view text, FieldKind kind) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += kind == FieldKind::edit ? u"\r\n" : u"\r";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool sim_target_app_key(SimDesktop::State& s, Hwnd field, const KeyHookRecord& key) {
    for (SimTargetApp* app : s.target_apps)
        if (app->field() == field) return app->take_key(s, key);
    return false;
}

bool sim_target_apps_quiet(SimDesktop::State& s, Hwnd window) {
    const Hwnd top = s.top_of(window);
    for (SimTargetApp* app : s.target_apps)
        if (s.top_of(app->field()) == top && !app->quiet()) return false;
    return true;
}

SimTargetApp::SimTargetApp(SimDesktop& desktop, Hwnd field) : s_(*desktop.s_), field_(field) {
    {
        std::lock_guard lock(s_.m);
        SimWindow* w = s_.find(field);
        VL_CHECK(w != nullptr && w->field);
        s_.target_apps.push_back(this);
    }
    thread_ = std::thread([this] { run(); });
}

SimTargetApp::~SimTargetApp() {
    {
        std::lock_guard lock(s_.m);
        std::erase(s_.target_apps, this);
    }
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void SimTargetApp::set_delay(char key, std::chrono::milliseconds delay) {
    std::lock_guard lock(m_);
    standing_[key] = delay;
}

void SimTargetApp::script_delays(char key, std::vector<std::chrono::milliseconds> delays) {
    std::lock_guard lock(m_);
    auto& q = scripted_[key];
    q.insert(q.end(), delays.begin(), delays.end());
}

bool SimTargetApp::idle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, limit, [&] { return queue_.empty() && !busy_; });
}

bool SimTargetApp::quiet() const {
    std::lock_guard lock(m_);
    return queue_.empty() && !busy_;
}

std::vector<std::string> SimTargetApp::handled() const {
    std::lock_guard lock(m_);
    return handled_;
}

bool SimTargetApp::take_key(SimDesktop::State& s, const KeyHookRecord& key) {
    Item item;
    const bool shortcut_keys = s.ctrl_down() && !s.alt_down() && (key.vk == 'C' || key.vk == 'A' || key.vk == 'V');
    std::lock_guard lock(m_);
    if (shortcut_keys) {
        item.shortcut = static_cast<char>(key.vk);
        auto& scripted = scripted_[item.shortcut];
        if (!scripted.empty()) {
            item.delay = scripted.front();
            scripted.pop_front();
        } else {
            item.delay = standing_[item.shortcut];
        }
    } else {
        // A plain key goes straight to the field unless a shortcut is still pending.
        if (queue_.empty() && !busy_) return false;
        SimWindow* top = s.find(s.foreground);
        if (!top) return true;
        if (key.vk == kVkPacket) {
            item.chars.push_back(static_cast<char16_t>(key.scan));
        } else {
            switch (key.vk) {
                case vk::del: case vk::left: case vk::right: case vk::home: case vk::end: case vk::up: case vk::down:
                    item.vk = key.vk;
                    item.shift = s.shift_down();
                    item.ctrl = s.ctrl_down();
                    break;
                default: {
                    std::uint8_t state[256];
                    s.state_bytes(state);
                    item.chars = sim_key_text(s.gui_threads[top->thread].layout, key.vk, state);
                }
            }
        }
    }
    queue_.push_back(std::move(item));
    cv_.notify_all();
    return true;
}

void SimTargetApp::run() {
    std::unique_lock lock(m_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        // The delay runs on the desktop's clock, so a test can move it on instead of waiting.
        const std::int64_t until = s_.clock_ns() + std::chrono::nanoseconds(item.delay).count();
        for (std::int64_t now = s_.clock_ns(); now < until && !stop_; now = s_.clock_ns())
            cv_.wait_for(lock, std::min(std::chrono::nanoseconds(until - now), std::chrono::nanoseconds(kClockStep)));
        if (stop_) return;
        lock.unlock();
        handle(item);
        lock.lock();
        busy_ = false;
        cv_.notify_all();
    }
}

void SimTargetApp::handle(const Item& item) {
    if (item.shortcut == 'C') {
        const bool copied = copy_selection();
        std::lock_guard lock(m_);
        handled_.push_back(copied ? "C" : "C-");
        return;
    }
    if (item.shortcut == 'V') {
        paste_clipboard();
        std::lock_guard lock(m_);
        handled_.push_back("V");
        return;
    }
    {
        std::lock_guard lock(s_.m);
        SimWindow* w = s_.find(field_);
        if (w && w->field) {
            SimField& f = *w->field;
            const bool multiline = (w->style & kEsMultiline) != 0;
            if (item.shortcut == 'A') {
                f.anchor = 0;
                f.active = f.text.size();
            } else if (item.vk != 0) {
                sim_field_key(f, item.vk, item.shift, item.ctrl, multiline);
            } else {
                for (char16_t c : item.chars) sim_field_type_char(f, c, multiline);
            }
        }
    }
    if (item.shortcut == 'A') {
        std::lock_guard lock(m_);
        handled_.push_back("A");
    }
}

// OpenClipboard, EmptyClipboard, SetClipboardData(CF_UNICODETEXT), CloseClipboard, as
// one step under the desktop lock; retried while another program holds it open.
bool SimTargetApp::clipboard_free() const {
    return s_.clip_opener == 0 && std::chrono::steady_clock::now() >= s_.clip_held_until;
}

bool SimTargetApp::copy_selection() {
    for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
        {
            std::lock_guard lock(s_.m);
            SimWindow* w = s_.find(field_);
            if (!w || !w->field) return false;
            const SimField& f = *w->field;
            if (f.lo() == f.hi()) return false;
            if (clipboard_free()) {
                s_.clip_formats.clear();
                ++s_.clip_seq;
                s_.clip_formats.emplace_back(kCfUnicodeText, utf16le_block(std::u16string_view(f.text).substr(
                                                                 f.lo(), f.hi() - f.lo())));
                ++s_.clip_seq;
                s_.clip_owner = s_.top_of(field_);
                return true;
            }
        }
        std::this_thread::sleep_for(kClipboardRetry);
    }
    return false;
}

bool SimTargetApp::paste_clipboard() {
    for (int attempt = 0; attempt < kClipboardTries; ++attempt) {
        {
            std::lock_guard lock(s_.m);
            SimWindow* w = s_.find(field_);
            if (!w || !w->field) return false;
            if (clipboard_free()) {
                auto it = std::find_if(s_.clip_formats.begin(), s_.clip_formats.end(),
                                       [](const auto& e) { return e.first == kCfUnicodeText; });
                if (it == s_.clip_formats.end()) return false;
                SimField& f = *w->field;
                const std::u16string text = field_breaks(text_of_block(it->second), f.kind);
                const std::size_t lo = f.lo();
                f.text.replace(lo, f.hi() - lo, text);
                f.anchor = f.active = lo + text.size();
                return true;
            }
        }
        std::this_thread::sleep_for(kClipboardRetry);
    }
    return false;
}

}  // namespace vl::sys
