#include "vl-app/src/account/account.h"

#include <thread>
#include <utility>

#include "vl-app/src/account/login.h"
#include "vl-app/src/voice_log.h"
#include "vl-core/src/fault.h"
#include "vl-win/src/sys/backend.h"
#include "vl-win/src/sys/os.h"

namespace vl::app {

namespace {

// The calls of the account itself; the sign-in calls are in login.cpp.
constexpr std::string_view kAccountPath = "/v1/account";
constexpr std::string_view kLogoutPath = "/v1/account/logout";

}  // namespace

SteadyTime AccountHost::monotonic_now() const { return now ? now() : std::chrono::steady_clock::now(); }

std::optional<std::u16string> AccountHost::environment(std::u16string_view name) const {
    if (env) return env(name);
    return sys::os().env(name);
}

std::string account_api_base(const Endpoints& endpoints) { return "https://" + endpoints.api_host; }

bool is_accepted(const ApiResponse& response) {
    if (!response.is_reply() || response.status() != 200) return false;
    const Json& body = response.body();
    if (!body.is_object()) return false;
    const auto ok = body.find("ok");
    if (ok == body.end()) return false;
    if (ok->is_boolean()) return ok->get<bool>();
    // The integer 1 only: 1.0 and 1e0 are floats to the parser.
    if (ok->is_number_unsigned()) return ok->get<std::uint64_t>() == 1;
    if (ok->is_number_integer()) return ok->get<std::int64_t>() == 1;
    return false;
}

void account_log(const AccountHost& host, std::string_view text) { append_voice_log(host.data_dir, text); }

std::string clear_device_key(const AccountHost& host, std::string_view stored) {
    if (stored.empty() || !host.unprotect_secret) return {};
    std::optional<std::string> key = host.unprotect_secret(stored);
    return key ? std::move(*key) : std::string();
}

void local_logout(const AccountHost& host, std::string_view code) {
    host.edit_settings([](Settings& s) {
        s.account.device_key.clear();
        return true;
    });
    lock_account(*host.account)->account_record.reset();
    account_log(host, code);
}

bool reject_device_key(const AccountHost& host, std::string_view used) {
    const bool rejected = host.edit_settings([used](Settings& s) {
        if (s.account.device_key != used) return false;
        s.account.device_key.clear();
        return true;
    });
    if (!rejected) return false;
    lock_account(*host.account)->account_record.reset();
    if (host.push_ui_state) host.push_ui_state();
    return true;
}

AccountWorker::AccountWorker(AccountHost host, Sender<AccountMsg> tx, Receiver<AccountMsg> rx, AccountLimits limits)
    : host_(std::move(host)), tx_(std::move(tx)), rx_(std::move(rx)), limits_(limits) {}

void AccountWorker::start() {
    const Settings settings = host_.settings_snapshot();
    const bool signed_in = !clear_device_key(host_, settings.account.device_key).empty();
    if (signed_in) refresh_account();
    // Set with any value, the empty text included: no window at start (tests, trials).
    if (host_.environment(u"VL_NO_WELCOME")) return;
    if (signed_in || settings.account.skip_welcome) {
        if (settings.ready_seen != host_.version) {
            finish_welcome(host_);
            host_.show_settings_window();
            host_.push_ui_state();
        }
        return;
    }
    // The settings page asks for its state once it has loaded.
    handle_action("loginBegin", "");
}

void AccountWorker::handle(AccountMsg msg) {
    if (auto* a = std::get_if<AccountMsg::Action>(&msg.value)) {
        handle_action(a->name, a->arg);
        host_.push_ui_state();
    } else if (auto* r = std::get_if<AccountMsg::Reply>(&msg.value)) {
        handle_reply(*r);
        host_.push_ui_state();
    } else {
        tick();
    }
}

void AccountWorker::tick() {
    const bool window = host_.settings_window_exists();
    std::optional<std::string> session;
    bool in_flight = false;
    {
        auto state = lock_account(*host_.account);
        const std::optional<Json>& view = state->login_view;
        if (view && view->is_object()) {
            const auto step = view->find("step");
            const auto s = view->find("session");
            if (step != view->end() && *step == "whatsapp" && s != view->end() && s->is_string())
                session = s->get<std::string>();
        }
        in_flight = state->poll_in_flight;
    }
    if (window && session && !in_flight) {
        lock_account(*host_.account)->poll_in_flight = true;
        spawn_account_request("poll", "/v1/auth/poll", Json{{"session", *session}}, false);
    }
    if (last_refresh_ && host_.monotonic_now() - *last_refresh_ > limits_.refresh_after) refresh_account();
}

void AccountWorker::handle_action(const std::string& name, const std::string& arg) {
    if (name == "accountRefresh") {
        refresh_account();
    } else if (name == "accountLogout") {
        sign_out();
    } else {
        login_action(name, arg);
    }
}

void AccountWorker::handle_reply(const AccountMsg::Reply& reply) {
    if (reply.name == "account") {
        on_account_reply(reply);
    } else if (reply.name == "logout") {
        on_logout_reply(reply);
    } else {
        login_reply(reply);
    }
}

void AccountWorker::refresh_account() {
    const Settings settings = host_.settings_snapshot();
    if (clear_device_key(host_, settings.account.device_key).empty()) return;
    last_refresh_ = host_.monotonic_now();
    spawn_account_request("account", kAccountPath, Json::object(), true);
}

void AccountWorker::spawn_account_request(const std::string& name, std::string_view path, Json body, bool with_key) {
    std::string used_key;
    std::string bearer;
    const std::uint64_t attempt = lock_account(*host_.account)->login_attempt;
    if (with_key) {
        used_key = host_.settings_snapshot().account.device_key;
        bearer = clear_device_key(host_, used_key);
    }
    std::string url = account_api_base(host_.api->config().endpoints);
    url += path;
    spawn_thread([tx = tx_, api = host_.api, url = std::move(url), bearer = std::move(bearer), body = std::move(body),
                  name, used_key = std::move(used_key), attempt]() mutable {
        ApiResponse response = api->post_json(url, bearer, body, api->config().limits.account);
        // A closed channel drops the reply.
        tx.send(AccountMsg{AccountMsg::Reply{std::move(name), std::move(response), std::move(used_key), attempt}});
    }).detach();
}

void AccountWorker::sign_out() {
    const Settings settings = host_.settings_snapshot();
    // The call carries the key read before the local sign-out clears it.
    if (!clear_device_key(host_, settings.account.device_key).empty())
        spawn_account_request("logout", kLogoutPath, Json::object(), true);
    local_logout(host_, "account_logout");
}

void AccountWorker::on_account_reply(const AccountMsg::Reply& reply) {
    const ApiResponse& r = reply.response;
    if (r.status() == 401) {
        // Only the key this request carried is forgotten: a 401 answering a request made
        // before a sign-out and a new sign-in leaves the new key alone.
        if (reject_device_key(host_, reply.used_key)) account_log(host_, "account_key_rejected");
        return;
    }
    if (!is_accepted(r)) {
        account_log(host_, "account_refresh_failed_" + std::to_string(r.status()));
        return;
    }
    // Made with a key that is no longer the stored one (signed out, or out and in again
    // meanwhile): it describes an account the user has left.
    if (host_.settings_snapshot().account.device_key != reply.used_key) {
        account_log(host_, "account_reply_dropped_stale_key");
        return;
    }
    lock_account(*host_.account)->account_record = r.body();
}

void AccountWorker::on_logout_reply(const AccountMsg::Reply& reply) {
    const ApiResponse& r = reply.response;
    if (r.status() == 200) return;
    account_log(host_, "account_logout_failed_" + std::to_string(r.status()));
}

void run_account(AccountWorker& worker) {
    std::this_thread::sleep_for(worker.limits().start_delay);
    worker.start();
    while (std::optional<AccountMsg> msg = worker.receiver().recv()) worker.handle(std::move(*msg));
}

void run_account_tick(Sender<AccountMsg> tx, std::chrono::milliseconds period) {
    for (;;) {
        std::this_thread::sleep_for(period);
        if (!tx.send(AccountMsg::tick())) return;
    }
}

}  // namespace vl::app
