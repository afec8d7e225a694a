// Self-update: the daily and on-demand check of the version manifest, the download of
// the installer with its SHA-256 computed on the fly, verification through a handle the
// installer is started under, and the silent install. Every step goes to
// "correction.log" as a short code and to the pages as the update state.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vl-app/src/update/launch.h"
#include "vl-app/src/version.h"
#include "vl-core/src/channel.h"
#include "vl-net/src/net.h"

namespace vl::app {

struct UpdateManifest {
    std::string version;
    std::string url;
    std::string sha256;  // 64 lowercase hexadecimal digits
    std::string notes;   // the text for the interface language
    std::uint64_t size = 0;  // 0: unknown, not checked
};

// The version becomes part of a file name: 1 to 64 characters of [0-9A-Za-z._+-].
bool valid_update_version(std::string_view version);

// The manifest read from `doc` (notes still unchosen), or nullopt when it is unusable:
// not an object, a bad version, a digest that is not 64 hexadecimal digits, or a url
// outside "https://{site_host}/" unless `any_url`.
std::optional<UpdateManifest> read_manifest(const Json& doc, std::string_view site_host, bool any_url);

// The notes for `lang`: the string under that code, else the one under "ru", else "".
std::string choose_notes(const Json& notes, std::string_view lang);

// "/ALLUSERS" when the executable lies inside the ProgramFiles folder (whole path
// components; letter case ignored when `ignore_case`), else "/CURRENTUSER".
std::string scope_switch(const std::optional<std::string>& exe_path, const std::optional<std::string>& program_files,
                         bool ignore_case);
// The installer's switches, in their order, ending with the scope switch.
std::vector<std::string> installer_switches(std::string scope);

// "{temp}/Velmora-Update" and the installer's name in it.
std::filesystem::path update_folder(const std::filesystem::path& temp_dir);
std::string installer_file_name(std::string_view version);

// The update folder, opened for use only when it is a real folder of this user's: not a
// link, junction or other reparse point, and owned by the user running the program. A
// link planted in its place must never lead the cleaning or the download elsewhere.
// While it is held the folder cannot be swapped for a link: on Windows it cannot be
// renamed or deleted, elsewhere the cleaning works through the opened folder itself.
class UpdateFolder {
public:
    explicit UpdateFolder(const std::filesystem::path& folder);
    ~UpdateFolder();
    UpdateFolder(const UpdateFolder&) = delete;
    UpdateFolder& operator=(const UpdateFolder&) = delete;

    bool usable() const { return problem_.empty(); }
    // "" when usable; else "missing", "link", "not_folder", "not_owned" or "unreadable".
    const std::string& problem() const { return problem_; }
    // Deletes every plain file except installers of a version newer than `own_version`;
    // subfolders and links inside stay, and none is followed. Errors are ignored.
    void clean(std::string_view own_version) const;

private:
    std::filesystem::path path_;
    std::string problem_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

// Start-up cleaning of `folder` (see UpdateFolder::clean). A folder that is there but not
// a real folder of ours is left alone and logged as "update_folder_left_{problem}".
void clean_update_folder(const std::filesystem::path& folder, std::string_view own_version,
                         const std::function<void(std::string_view code)>& log = {});

struct UpdatePill {
    std::string kind;    // "info"
    std::string text;
    std::string button;
    std::string action;  // "update"
    int duration_ms = 0;
};

// What the updater reaches of the application.
struct UpdateHost {
    std::function<void(Json state)> set_state;     // stores the state, then redraws the pages
    std::function<void(std::string_view code)> log;  // one "correction.log" line
    std::function<std::string()> lang;             // a copy of the interface language
    std::function<void(const UpdatePill&)> show_pill;
};

struct UpdateEnv {
    NetConfig net;
    std::optional<std::string> manifest_override;  // VL_UPDATE_MANIFEST
    bool dry_run = false;                          // VL_UPDATE_DRYRUN
    std::filesystem::path temp_dir;
    std::optional<std::string> exe_path;
    std::optional<std::string> program_files;
    bool ignore_path_case = true;
    std::string own_version{kAppVersion};
    std::function<std::int64_t()> system_seconds;  // empty: the system clock
    std::chrono::milliseconds download_limit{600000};
    // Where a download of unknown size stops.
    std::uint64_t unknown_size_cap = std::uint64_t{512} << 20;
    // Called once a downloaded file is closed, before it is verified (tests change it here).
    std::function<void(const std::filesystem::path&)> after_download;

    // The process's environment, temporary folder and executable path.
    static UpdateEnv from_process(NetConfig net);
};

// The application's copy of the update state: replaced whole under its lock, which is
// released before the pages are redrawn.
class UpdateStateCell {
public:
    explicit UpdateStateCell(std::function<void()> push = {}) : push_(std::move(push)) {}
    void set(Json value);
    Json get() const;

private:
    mutable std::mutex mutex_;
    Json value_;  // null until the first state
    std::function<void()> push_;
};

// Stores `state` through the host (set_update_state).
void set_update_state(const UpdateHost& host, Json state);
// Logs `code`, then stores {"state":"error","latest":version}.
void set_update_error(const UpdateHost& host, const UpdateManifest& manifest, std::string_view code);

// The update thread's own state and steps; used by that thread alone.
class Updater {
public:
    Updater(UpdateHost host, UpdateEnv env, std::unique_ptr<InstallerLauncher> launcher);

    void check_for_update(bool manual);
    void download_and_install();

    const std::optional<UpdateManifest>& known() const { return known_; }
    const std::string& announced() const { return announced_; }

private:
    std::string manifest_address() const;
    void log(std::string_view code) const;
    void state(Json value) const;
    void install(const UpdateManifest& m, const std::filesystem::path& file, std::unique_ptr<InstallerFile> handle);

    UpdateHost host_;
    UpdateEnv env_;
    std::unique_ptr<InstallerLauncher> launcher_;
    std::string announced_;
    std::optional<UpdateManifest> known_;
};

// Time as the scheduler sees it; tests drive both.
struct SchedulerClock {
    using time_point = std::chrono::steady_clock::time_point;
    std::function<time_point()> now;
    // Waits for a message until `deadline`.
    std::function<RecvStatus(Receiver<bool>& rx, bool& out, time_point deadline)> wait_until;

    static SchedulerClock system();
};

inline constexpr std::chrono::seconds kFirstCheckDelay{60};
inline constexpr std::chrono::seconds kCheckInterval{86400};

// The schedule: a check 60 s after start, then a day after each scheduled check; true on
// the channel installs, false checks now (neither moves the schedule). Returns when
// every sender is gone.
void run_update_schedule(Receiver<bool>& rx, const SchedulerClock& clock, const std::function<void(bool manual)>& check,
                         const std::function<void()>& install);
void run_update_scheduler(Updater& updater, Receiver<bool>& rx, const SchedulerClock& clock = SchedulerClock::system());

}  // namespace vl::app
