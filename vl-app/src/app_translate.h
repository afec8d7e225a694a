// The translation worker and Pro mode's requests inside the application: the worker's
// services over the App, its runtime and shell, and the thread that runs it.
#pragma once

#include "vl-app/src/app.h"
#include "vl-app/src/translate/standalone_services.h"
#include "vl-app/src/translate/worker.h"

namespace vl::app {

class AppDesktopServices : public DesktopServices {
public:
    AppDesktopServices(shell::Shell& shell, App& app);

    FocusTarget focus_target() override { return desk_.focus_target(); }
    bool modifiers_down() override { return desk_.modifiers_down(); }
    ClipSnapshot clipboard_snapshot() override { return win::clipboard_snapshot(); }
    std::optional<ClipSnapshot> try_clipboard_snapshot() override { return win::try_clipboard_snapshot(); }
    bool clipboard_restore(const ClipSnapshot& s) override { return win::clipboard_restore(s); }
    std::optional<std::string> clipboard_text() override { return win::clipboard_text(); }
    bool set_clipboard_text(std::string_view text) override { return win::set_clipboard_text(text); }
    std::uint32_t clipboard_sequence() override { return desk_.clipboard_sequence(); }
    bool send_ctrl_key(char key) override;
    bool input_handled(WindowHandle window, std::chrono::milliseconds limit) override {
        return desk_.input_handled(window, limit);
    }
    bool copied_by(WindowHandle window) override { return desk_.copied_by(window); }
    std::chrono::nanoseconds now() override { return desk_.now(); }

    void note_inserted_text(std::string_view text) override;
    void reset_tracker() override;
    void watch_activity(bool on) override;
    bool dictation_live() override;

    Settings settings_snapshot() override { return app_.settings_copy(); }
    std::string unprotect_key(std::string_view stored) override;
    bool reject_device_key(std::string_view stored) override;
    void show_pill(const PillNotice& notice) override;
    void show_result(std::string_view title, std::string_view lead, std::string_view text) override;
    std::filesystem::path data_dir() override { return app_.data_dir; }

private:
    shell::Shell& shell_;
    App& app_;
    StandaloneServices desk_;  // only its desktop half is used
};

// Starts the worker's thread: the App's translation channel feeds the worker's own.
void start_translate_worker(shell::Shell& shell, App& app, Receiver<TranslateMsg> rx);

// The result window with its content (only the content while no shell holds the App).
void show_result(App& app, std::string_view title, std::string_view lead, std::string_view text);

}  // namespace vl::app
