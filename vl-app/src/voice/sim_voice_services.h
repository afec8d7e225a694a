// Dictation's services on the simulated desktop, for the tests and the command-line
// tool: typing goes into the focused sim field as Unicode keystrokes under the
// program's own marker, the character before the caret is read from that field, and
// everything shown (pill notices, levels, the result window), played, tapped or asked
// of the account is recorded. Settings live here behind their own lock; notes go to the
// real notes store in the data folder. The application wires the real runtime and shell
// operations instead.
#pragma once

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vl-app/src/notes_store.h"
#include "vl-app/src/settings.h"
#include "vl-app/src/voice/voice_services.h"
#include "vl-win/src/sys/sim/sim_desktop.h"

namespace vl {

struct VoiceResult {
    std::string title, lead, text;
    bool operator==(const VoiceResult&) const = default;
};

// The stored form of a device key on the installed desktop: its protection in Base64.
std::string protected_key(const std::string& key);

class SimVoiceServices {
public:
    SimVoiceServices(sys::SimDesktop& desktop, std::filesystem::path data_dir, Settings settings);

    // The services bound to this object (which must outlive them).
    VoiceServices services();

    void set_settings(const Settings& s);
    Settings settings() const;
    void set_note_write(std::function<bool(const std::filesystem::path&, std::string_view)> write);
    void set_insert_failure(std::optional<std::string> error);

    // What happened, in order.
    std::vector<VoicePill> pills() const;
    std::vector<std::optional<double>> levels() const;
    std::vector<VoiceResult> results() const;
    std::vector<std::string> sounds() const;   // file names played
    std::vector<std::string> inserted() const;  // each insertion's text
    std::size_t taps() const;
    std::size_t account_refreshes() const;
    std::uint32_t activity() const { return activity_.load(); }

    // Where the stand-in finds the system sounds.
    static constexpr const char* kWindowsMedia = "C:\\Windows\\Media";

private:
    sys::SimDesktop& desktop_;
    std::filesystem::path data_dir_;
    mutable std::mutex mutex_;
    Settings settings_;
    std::function<bool(const std::filesystem::path&, std::string_view)> note_write_;
    std::optional<std::string> insert_failure_;
    std::vector<VoicePill> pills_;
    std::vector<std::optional<double>> levels_;
    std::vector<VoiceResult> results_;
    std::vector<std::string> sounds_;
    std::vector<std::string> inserted_;
    std::size_t taps_ = 0;
    std::size_t refreshes_ = 0;
    std::atomic<std::uint32_t> activity_{0};
};

}  // namespace vl
