// The application's one shared state, registered once in the shell's state store, the
// setup hook that brings everything up in a fixed order, and the callback that turns
// the runtime's notices into pill notices and worker requests.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "vl-app/src/account/account.h"
#include "vl-app/src/settings.h"
#include "vl-app/src/settings_services.h"
#include "vl-app/src/update/updater.h"
#include "vl-core/src/channel.h"
#include "vl-core/src/platform.h"
#include "vl-net/src/api.h"
#include "vl-voice/src/voice_msg.h"
#include "vl-shell/src/shell.h"
#include "vl-win/src/picker.h"
#include "vl-win/src/runtime.h"

namespace vl::app {

namespace fs = std::filesystem;

// The worker channels' messages, as far as the callback and the pages send them.
struct VoiceMsg {
    struct HotkeyEdge { std::uint8_t edge = 0; };  // 0 dictate, 1 note pressed, 2 released
    struct Pause {};                               // a key pressed while dictation listens
    std::variant<HotkeyEdge, Pause> value;
};
struct TranslateMsg {
    struct Hotkey { std::uint8_t which = 0; };     // 0 translate, 1 smart fix
    struct Activity { std::uint8_t source = 0; };  // 0 key, 1 pointer
    std::variant<Hotkey, Activity> value;
};

// Where the pill was last placed against (the caret rectangle without its window).
enum class AnchorKind : std::int32_t { Caret = 0, Window = 1, None = 2 };
struct PillAnchor {
    AnchorKind kind = AnchorKind::None;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PillAnchor&) const = default;
};

// The outcome of the last hotkey change as the pages read it: "action", "binding" and
// "label", and for a refusal "problem", "other" and "what". Ordered by key, as the
// state document writes it.
using KeyCheck = std::map<std::string, std::string>;
struct ResultView {
    std::string title, lead, text;
};

// Every interval of the pill, the watchdog and the page refresh, so tests run fast.
struct AppLimits {
    std::chrono::milliseconds pill_step{200};
    std::chrono::milliseconds watchdog_every{2000};
    std::chrono::milliseconds watchdog_wait{5000};
    std::chrono::milliseconds ui_refresh{60000};
    std::chrono::milliseconds account_tick{2000};
};

// What the application takes from the runtime and the services below it. Each default
// answers from the layers that exist (the os layer, the Runtime's own members) or as
// "unavailable"; tests and the programs hand in their own.
struct AppServices {
    SettingsServices settings;  // log line, protect, installed build, durable write
    // The key from its stored form; "" when it cannot be turned back.
    std::function<std::string(const std::string& stored)> unprotect_secret;
    std::function<void(win::Runtime&, std::uint32_t options)> set_correction_options;
    std::function<void(win::Runtime&, bool on)> set_pro_mode;
    std::function<void(win::Runtime&, const HotkeyChords&)> set_hotkeys;
    // Undoes a learned word; false when it was not learned.
    std::function<bool(win::Runtime&, const std::string& word)> forget_word;
    // The file's real place on disk (a packaged install redirects an existing file).
    std::function<fs::path(const fs::path&)> real_data_path;
    // Makes sure "personal.txt" exists in the data folder (empty when new).
    std::function<bool(const fs::path& data_dir)> ensure_personal_file;
    // Opens the file with its program; "" on success, else the error text.
    std::function<std::string(const fs::path&)> shell_open;
    // Whether the program runs as a package.
    std::function<bool()> packaged;
    // The user's temporary folder.
    std::function<fs::path()> temp_dir;
    // A minidump of the whole process; "" on success, else the error text.
    std::function<std::string(const fs::path&)> write_minidump;
    std::function<void(win::Runtime&, std::vector<std::string>)> set_skip_apps;
    // Start with Windows: "" on success, else the error code.
    std::function<std::string(bool on)> set_autostart;
    std::function<bool()> autostart_enabled;
    // 0 every own tray entry promoted, 1 one is not, 2 not known.
    std::function<std::uint8_t(std::string_view exe_path)> tray_icon_state;
    // The program's own executable; nullopt when it cannot be had.
    std::function<std::optional<std::string>()> exe_path;
    // Marks the program's tray entries as always shown: "" on success, else the error text.
    std::function<std::string(std::string_view exe_path)> pin_tray_icon;
    // The program picker's dialog, owned by the window handle when there is one; blocks
    // until the user answers.
    std::function<win::PickedApplication(std::optional<std::uintptr_t> owner, std::string_view title,
                                         std::string_view kind)>
        pick_application;
    // The clock of the sign-in countdowns.
    std::function<SteadyTime()> now;
    // An environment variable for the account worker; empty: the process's own.
    std::function<std::optional<std::u16string>(std::u16string_view)> env;
    // The service client's configuration (hosts, trust, transport).
    NetConfig net;
    AccountLimits account_limits;
    // The runtime's start (the real one unless a test wants another).
    std::function<std::shared_ptr<win::Runtime>(const fs::path& dict_dir, win::RuntimeConfig)> start_runtime;
    // A proofreading request's thread body: pushes exactly one reply with its id.
    std::function<void(shell::Shell&, std::shared_ptr<win::Runtime>, ProofreadRequest, std::string endpoint,
                       std::string key)>
        run_proofread_request;
    std::function<void(std::string endpoint)> run_warm_up;
    // The service client shared by the workers (null: one on the production hosts).
    std::shared_ptr<ApiClient> api;
    // "https://" + the API host; the speech service URL is this + "/v1/audio/transcriptions".
    std::string api_base;
    fs::path dict_dir;  // empty: dictionary_dir()
    AppLimits limits;

    // Every unset member takes its default.
    void fill_defaults();
};

// Held by a shared pointer (the shell's state store): a thread started for a page
// action keeps it alive.
struct App : std::enable_shared_from_this<App> {
    Sender<VoiceMsg> voice_tx;
    vl::VoiceSender dictation_tx;  // the voice loop's own channel
    Sender<TranslateMsg> translate_tx;
    Sender<AccountMsg> account_tx;
    Sender<bool> update_tx;  // true: download and install now; false: check now
    fs::path data_dir;
    std::shared_ptr<win::Runtime> runtime;

    std::mutex settings_lock;
    Settings settings;

    std::atomic<std::uint64_t> pill_generation{0};

    // Set once an exit request is taken, before the word counts are flushed: from then on
    // the main thread is busy ending the program (a large words.tsv takes seconds), and
    // the watchdog reports no stall for it.
    std::atomic<bool> exiting{false};

    std::mutex tray_item_lock;
    std::shared_ptr<shell::MenuItem> tray_correction_item;

    std::mutex key_check_lock;
    std::optional<KeyCheck> key_check;

    std::shared_ptr<ApiClient> api;
    std::shared_ptr<AccountCell> account = std::make_shared<AccountCell>();
    shell::Shell* shell = nullptr;  // the shell this App is registered with

    std::mutex result_lock;
    ResultView result_view;

    std::mutex pending_note_lock;
    std::optional<std::string> pending_note;

    std::mutex pending_section_lock;
    std::optional<std::string> pending_section;
    // The settings page has said "ready" since its window was built. Until then what is
    // sent to it is lost, so a section or note asked for is kept for its "ready".
    std::atomic<bool> settings_page_ready{false};

    std::mutex anchor_lock;
    PillAnchor pill_anchor;

    std::mutex update_lock;
    Json update_state;  // null until the updater first stores a state

    // Files of the user's that this start could not use (reset_state); null when none.
    // Set during setup, read-only afterwards.
    Json resets;

    // Saves of the settings (save_notice.h): the retry off the main thread, and the save
    // failure told this session (null until one is). Never held while another App lock
    // is taken.
    std::mutex save_lock;
    bool save_retry_running = false;
    bool save_retry_again = false;
    Json save_failure;

    // Builds and emits one state document at a time (never taken with another App lock).
    std::mutex push_lock;

    AppServices services;

    Settings settings_copy() {
        std::lock_guard lock(settings_lock);
        return settings;
    }
    std::string lang() {
        std::lock_guard lock(settings_lock);
        return settings.lang;
    }
    // One line in correction.log: through the runtime's log once there is one.
    void log_code(std::string_view code);
};

// The registered App, or null before registration.
std::shared_ptr<App> app_of(const shell::Shell& shell);

// The setup hook: called once on the main thread when the loop starts.
std::optional<std::string> setup_app(shell::Shell& shell, const fs::path& data_dir, AppServices services = {});

// 0 light, 1 medium, 2 max: exactly "light" and "max", everything else medium.
std::uint8_t correction_level(const std::string& level);

void on_app_event(shell::Shell& shell, AppEvent event);
void apply_pro_mode(shell::Shell& shell);
void apply_pro_mode(App& app);
// "{base}/v1/text/{name}" of a speech service URL.
std::string text_api_url(std::string_view speech_url, std::string_view name);

// What the account worker reaches of this App.
AccountHost account_host(App& app);
// The service rejected the protected key `used`: when it is still the stored key it is
// emptied and saved, the account record cleared and the pages redrawn (true); a newer key
// stays (false). Callers log it themselves.
bool reject_device_key(App& app, std::string_view used);

}  // namespace vl::app
