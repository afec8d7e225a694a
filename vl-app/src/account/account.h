// The account worker: one thread that owns what the program knows of the user's account
// (the device key's presence, the last account record, the sign-in view), fed by one
// channel of page actions, replies of its own service calls and a tick every 2 s. It never
// waits on the network itself: each call runs on a short thread of its own that posts its
// reply back on the channel.
//
// The device key is kept only in its protected form in the settings; it is read in clear
// on the worker thread when a call is started, travels only as that call's bearer, and is
// never logged or shown.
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
#include <variant>

#include "vl-app/src/settings.h"
#include "vl-app/src/version.h"
#include "vl-core/src/channel.h"
#include "vl-net/src/api.h"
#include "vl-net/src/net.h"

namespace vl::app {

using SteadyTime = std::chrono::steady_clock::time_point;

// One message of the account channel.
struct AccountMsg {
    // A page or pill action ("accountRefresh", "loginCode", ...), `arg` empty without one.
    struct Action {
        std::string name;
        std::string arg;
    };
    // The answer of one call started by the worker. `used_key` is the protected key the
    // call's bearer came from (empty for calls without key), so that a rejection can be
    // told from one that answers an older key.
    struct Reply {
        std::string name;
        ApiResponse response;
        std::string used_key;
        // The sign-in attempt (AccountState::login_attempt) current when the call was
        // started: a sign-in reply for any other attempt is dropped.
        std::uint64_t attempt = 0;
    };
    struct Tick {};

    std::variant<Action, Reply, Tick> value;

    static AccountMsg action(std::string name, std::string arg = {}) {
        return AccountMsg{Action{std::move(name), std::move(arg)}};
    }
    static AccountMsg tick() { return AccountMsg{Tick{}}; }
};

// The account part of the application state. Replacing the sign-in view always clears
// both deadlines and the poll mark with it (set_login_view).
struct AccountState {
    std::optional<Json> login_view;      // the sign-in or welcome view the settings window shows
    std::optional<SteadyTime> expires_at;  // the messenger code runs out
    std::optional<SteadyTime> resend_at;   // a new e-mail code may be asked for
    std::optional<Json> account_record;  // the whole body of the last accepted "/v1/account" reply
    bool poll_in_flight = false;         // a messenger poll is under way
    // Bumped by every new view, so that a late reply of an abandoned attempt (the user
    // went back and started again) is told from one of the attempt shown.
    std::uint64_t login_attempt = 0;
};

// The AccountState behind its own mutex. The settings lock is never taken while this one
// is held, nor the reverse.
class AccountCell {
public:
    class Locked {
    public:
        AccountState* operator->() { return state_; }
        AccountState& operator*() { return *state_; }

    private:
        friend class AccountCell;
        Locked(std::mutex& m, AccountState& s) : lock_(m), state_(&s) {}
        std::unique_lock<std::mutex> lock_;
        AccountState* state_;
    };

    Locked lock() { return Locked(mutex_, state_); }

private:
    std::mutex mutex_;
    AccountState state_;
};

inline AccountCell::Locked lock_account(AccountCell& cell) { return cell.lock(); }

// What the worker reaches of the application. The application fills every member; tests
// hand in their own.
struct AccountHost {
    std::filesystem::path data_dir;       // where "voice.log" is written
    std::shared_ptr<ApiClient> api;       // the application's shared client and endpoints
    std::shared_ptr<AccountCell> account;  // the application's AccountState

    // A copy of the settings taken under the settings lock.
    std::function<Settings()> settings_snapshot;
    // Runs `change` under the settings lock; when it returns true the settings are saved
    // before the lock is released. Returns what `change` returned.
    std::function<bool(const std::function<bool(Settings&)>& change)> edit_settings;
    // The operating system's data protection for the current user; nullopt on failure.
    std::function<std::optional<std::string>(std::string_view)> protect_secret;
    std::function<std::optional<std::string>(std::string_view)> unprotect_secret;

    std::function<void()> push_ui_state;
    std::function<bool()> settings_window_exists;  // the window labelled "settings"
    std::function<void()> show_settings_window;
    std::function<void()> close_settings_window;  // a failure is ignored
    std::function<bool(const std::string& link)> shell_open;  // true when opened
    std::function<bool(const std::string& text)> set_clipboard_text;

    // An environment variable; nullopt when unset. Empty: the process's environment.
    std::function<std::optional<std::u16string>(std::u16string_view name)> env;
    // Empty: the steady clock.
    std::function<SteadyTime()> now;
    // For a new client id. Empty: the system clock and this process's id.
    std::function<std::chrono::system_clock::time_point()> wall_clock;
    std::function<std::uint32_t()> process_id;
    std::string version{kAppVersion};

    SteadyTime monotonic_now() const;
    std::optional<std::u16string> environment(std::u16string_view name) const;
};

// The worker's time limits, shortened by tests.
struct AccountLimits {
    std::chrono::milliseconds start_delay{1500};  // before the start-up rule runs
    std::chrono::milliseconds tick{2000};         // between two ticks
    std::chrono::seconds refresh_after{1800};     // a signed-in account is refreshed when older
};

// "https://" + the API host, without a final "/".
std::string account_api_base(const Endpoints& endpoints);

// A reply with status 200 whose body is an object with "ok" true or the integer 1
// (1.0 does not count).
bool is_accepted(const ApiResponse& response);

// One "voice.log" line; never rotated here.
void account_log(const AccountHost& host, std::string_view text);

// The stored key in clear, or empty text when there is none or it cannot be read.
std::string clear_device_key(const AccountHost& host, std::string_view stored);

// Forgets the device key and the account record, and logs `code`.
void local_logout(const AccountHost& host, std::string_view code);

// The service rejected the key `used` (the protected text a request read). When it is
// still the stored key, the key is emptied and saved, the account record cleared and the
// pages redrawn: true. A newer key (signed out and in again meanwhile) stays: false.
// Callers write their own log line when it returns true.
bool reject_device_key(const AccountHost& host, std::string_view used);

class AccountWorker {
public:
    AccountWorker(AccountHost host, Sender<AccountMsg> tx, Receiver<AccountMsg> rx, AccountLimits limits = {});

    // The start-up rule (without its delay): refresh when signed in, then the welcome or
    // sign-in view unless VL_NO_WELCOME is set.
    void start();
    // One message as the loop handles it (actions and replies redraw the pages).
    void handle(AccountMsg msg);
    void tick();
    void handle_action(const std::string& name, const std::string& arg);
    void handle_reply(const AccountMsg::Reply& reply);

    // Asks for the account record when signed in.
    void refresh_account();
    // Starts one call on its own thread; with `with_key` its bearer is the stored key,
    // read here, on the worker thread.
    void spawn_account_request(const std::string& name, std::string_view path, Json body, bool with_key);

    const AccountHost& host() const { return host_; }
    const AccountLimits& limits() const { return limits_; }
    Receiver<AccountMsg>& receiver() { return rx_; }
    const std::optional<SteadyTime>& last_refresh() const { return last_refresh_; }

private:
    void sign_out();
    void on_account_reply(const AccountMsg::Reply& reply);
    void on_logout_reply(const AccountMsg::Reply& reply);
    // The sign-in flow (login.cpp).
    bool login_action(const std::string& name, const std::string& arg);
    bool login_reply(const AccountMsg::Reply& reply);
    void on_login_success(const Json& body);
    void on_login_error(const ApiResponse& response);

    AccountHost host_;
    Sender<AccountMsg> tx_;
    Receiver<AccountMsg> rx_;
    AccountLimits limits_;
    std::optional<SteadyTime> last_refresh_;
};

// The account thread: waits the start delay, runs the start-up rule, then handles every
// message in arrival order until the channel closes.
void run_account(AccountWorker& worker);
// The tick thread: every `period` one Tick, until the channel is closed.
void run_account_tick(Sender<AccountMsg> tx, std::chrono::milliseconds period);

}  // namespace vl::app
