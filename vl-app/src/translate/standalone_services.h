// The worker's services for the worker run on its own: the tests on the simulated
// desktop and velmora-cli. The desktop half uses the runtime's clipboard operations and
// the system layer (focus, key state, the Ctrl shortcuts); the runtime half works on a
// Runtime when one is given; the application half keeps the settings in memory and
// records the notices and result windows it is asked to show.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "vl-app/src/translate/desktop_services.h"
#include "vl-win/src/runtime.h"

namespace vl {

struct ShownResult {
    std::string title, lead, text;
};

class StandaloneServices : public DesktopServices {
public:
    StandaloneServices(std::filesystem::path data_dir, Settings settings,
                       std::shared_ptr<win::Runtime> runtime = nullptr);

    FocusTarget focus_target() override;
    bool modifiers_down() override;
    ClipSnapshot clipboard_snapshot() override;
    std::optional<ClipSnapshot> try_clipboard_snapshot() override;
    bool clipboard_restore(const ClipSnapshot& snapshot) override;
    std::optional<std::string> clipboard_text() override;
    bool set_clipboard_text(std::string_view text) override;
    std::uint32_t clipboard_sequence() override;
    bool send_ctrl_key(char key) override;
    bool input_handled(WindowHandle window, std::chrono::milliseconds limit) override;
    bool copied_by(WindowHandle window) override;
    std::chrono::nanoseconds now() override;

    void note_inserted_text(std::string_view text) override;
    void reset_tracker() override;
    void watch_activity(bool on) override;
    bool dictation_live() override;

    Settings settings_snapshot() override;
    std::string unprotect_key(std::string_view stored) override;
    bool reject_device_key(std::string_view stored) override;
    void show_pill(const PillNotice& notice) override;
    void show_result(std::string_view title, std::string_view lead, std::string_view text) override;
    std::filesystem::path data_dir() override { return data_dir_; }

    // What the worker did, for tests and the command line.
    std::vector<PillNotice> pills() const;
    std::vector<ShownResult> results() const;
    std::vector<std::string> inserted() const;  // note_inserted_text calls
    std::size_t resets() const;
    std::uint32_t activity_bits() const { return activity_.load(); }
    // Without a runtime: a dictation is live (its bit of the activity watch).
    void set_dictation_live(bool live);
    void set_settings(const Settings& settings);

private:
    const std::filesystem::path data_dir_;
    std::shared_ptr<win::Runtime> runtime_;
    std::atomic<std::uint32_t> own_activity_{0};  // without a runtime
    std::atomic<std::uint32_t>& activity_;
    mutable std::mutex m_;
    Settings settings_;
    std::vector<PillNotice> pills_;
    std::vector<ShownResult> results_;
    std::vector<std::string> inserted_;
    std::size_t resets_ = 0;
};

// The stored form of a key (protect_secret); nothing when protection fails.
std::optional<std::string> protect_device_key(std::string_view key);

}  // namespace vl
