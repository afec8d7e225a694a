#include "vl-app/src/account/login.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "vl-app/src/voice_log.h"
#include "vl-core/src/text.h"
#include "vl-win/src/utf16.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace vl::app {

namespace {

const Json* member(const Json& body, std::string_view key) {
    if (!body.is_object()) return nullptr;
    const auto it = body.find(key);
    return it == body.end() ? nullptr : &*it;
}

std::string text_member(const Json& body, std::string_view key) {
    const Json* m = member(body, key);
    return m && m->is_string() ? m->get<std::string>() : std::string();
}

// A text member as the view keeps it: the text, or null when absent or not a text.
Json text_or_null(const Json& body, std::string_view key) {
    const Json* m = member(body, key);
    return m && m->is_string() ? *m : Json(nullptr);
}

bool view_step_is(const AccountState& state, std::string_view step) {
    if (!state.login_view || !state.login_view->is_object()) return false;
    const Json* s = member(*state.login_view, "step");
    return s && s->is_string() && s->get_ref<const std::string&>() == step;
}

// A server's error text as the view and the log may carry it.
std::string server_error(const Json& body) { return log_safe_code(text_member(body, "error")); }

std::optional<std::string> valid_unicode(const std::u16string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return std::nullopt;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
    }
    return win::utf8_from_utf16(text);
}

SteadyTime after_seconds(SteadyTime now, std::int64_t seconds) { return now + std::chrono::seconds(seconds); }

std::uint32_t own_process_id() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(_getpid());
#else
    return static_cast<std::uint32_t>(::getpid());
#endif
}

}  // namespace

Json new_login_view(std::string_view step) { return Json{{"step", step}}; }

void set_login_view(const AccountHost& host, std::optional<Json> view) {
    auto state = lock_account(*host.account);
    state->login_view = std::move(view);
    ++state->login_attempt;
    state->expires_at.reset();
    state->resend_at.reset();
    state->poll_in_flight = false;
}

bool login_step_is(const AccountHost& host, std::string_view step) {
    auto state = lock_account(*host.account);
    return view_step_is(*state, step);
}

std::string login_view_field(const AccountHost& host, std::string_view key) {
    auto state = lock_account(*host.account);
    return state->login_view ? text_member(*state->login_view, key) : std::string();
}

std::int64_t countdown_seconds(const Json& body, std::string_view name, std::int64_t fallback) {
    const Json* m = member(body, name);
    if (m == nullptr) return fallback;
    if (m->is_number_unsigned()) {
        const std::uint64_t v = m->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(kMaxCountdownSeconds) ? kMaxCountdownSeconds : static_cast<std::int64_t>(v);
    }
    if (m->is_number_integer()) {
        const std::int64_t v = m->get<std::int64_t>();
        if (v < 0) return fallback;
        return v > kMaxCountdownSeconds ? kMaxCountdownSeconds : v;
    }
    return fallback;
}

bool valid_client_id(std::string_view id) {
    if (id.size() < 8 || id.size() > 64) return false;
    for (char c : id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string make_client_id(std::uint32_t pid, Uint128 ns) {
    const auto group = [ns](int shift) { return static_cast<unsigned>((ns >> shift) & 0xFFFFFFFFu); };
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08x-%08x-%08x-%08x", static_cast<unsigned>(pid), group(64), group(32), group(0));
    return buf;
}

Uint128 unix_nanoseconds(std::chrono::system_clock::time_point t) {
    using period = std::chrono::system_clock::period;
    const auto count = t.time_since_epoch().count();
    if (count <= 0) return 0;
    // Scaled in 128 bits, so no clock reading overflows.
    return static_cast<Uint128>(count) * period::num * 1000000000u / period::den;
}

Json login_start_body(const AccountHost& host, std::string_view door) {
    const Settings settings = host.settings_snapshot();
    std::string client_id = settings.account.client_id;
    if (!valid_client_id(client_id)) {
        const auto wall = host.wall_clock ? host.wall_clock() : std::chrono::system_clock::now();
        const std::uint32_t pid = host.process_id ? host.process_id() : own_process_id();
        client_id = make_client_id(pid, unix_nanoseconds(wall));
        host.edit_settings([&client_id](Settings& s) {
            s.account.client_id = client_id;
            return true;
        });
    }
    std::string device_name = "PC";
    if (std::optional<std::u16string> name = host.environment(u"COMPUTERNAME"))
        if (std::optional<std::string> text = valid_unicode(*name)) device_name = std::move(*text);
    return Json{{"client_id", client_id}, {"device_name", device_name}, {"door", door}, {"lang", settings.lang}};
}

void finish_welcome(const AccountHost& host) {
    set_login_view(host, new_login_view("done"));
    host.edit_settings([&host](Settings& s) {
        s.ready_seen = host.version;
        return true;
    });
}

bool messenger_link_allowed(std::string_view link, std::string_view messenger_host) {
    std::string prefix = "https://";
    prefix += messenger_host;
    prefix += '/';
    return link.size() >= 14 && link.substr(0, prefix.size()) == prefix;
}

bool AccountWorker::login_action(const std::string& name, const std::string& arg) {
    const AccountHost& h = host_;
    if (name == "loginBegin") {
        set_login_view(h, new_login_view("start"));
        h.show_settings_window();
    } else if (name == "loginDoor") {
        if (arg == "whatsapp") {
            Json view = new_login_view("whatsapp");
            view["busy"] = 1;
            set_login_view(h, std::move(view));
            spawn_account_request("wa_start", "/v1/auth/start", login_start_body(h, "whatsapp"), false);
        } else if (arg == "email") {
            set_login_view(h, new_login_view("email"));
        }
    } else if (name == "loginEmail") {
        const std::string email(trim_white_space(arg));
        Json view = new_login_view("email");
        view["busy"] = 1;
        view["email"] = email;
        set_login_view(h, std::move(view));
        Json body = login_start_body(h, "email");
        body["email"] = email;
        spawn_account_request("mail_start", "/v1/auth/start", std::move(body), false);
    } else if (name == "loginCode") {
        if (!login_step_is(h, "code")) return true;
        const std::string session = login_view_field(h, "session");
        {
            auto state = lock_account(*h.account);
            if (state->login_view) {
                (*state->login_view)["busy"] = 1;
                state->login_view->erase("error");
            }
        }
        spawn_account_request("verify", "/v1/auth/verify", Json{{"code", arg}, {"session", session}}, false);
    } else if (name == "loginResend") {
        if (!login_step_is(h, "code")) return true;
        spawn_account_request("resend", "/v1/auth/resend", Json{{"session", login_view_field(h, "session")}}, false);
    } else if (name == "loginBack") {
        const std::string email = login_view_field(h, "email");
        Json view = new_login_view(login_step_is(h, "code") ? "email" : "start");
        if (!email.empty()) view["email"] = email;
        set_login_view(h, std::move(view));
    } else if (name == "loginCopy") {
        h.set_clipboard_text(login_view_field(h, "text"));
    } else if (name == "loginOpenWa") {
        const std::string link = login_view_field(h, "link");
        const bool opened =
            messenger_link_allowed(link, h.api->config().endpoints.messenger_host) && h.shell_open(link);
        {
            auto state = lock_account(*h.account);
            if (state->login_view) {
                if (opened)
                    state->login_view->erase("error");
                else
                    (*state->login_view)["error"] = "open_failed";
            }
        }
        if (!opened) account_log(h, "login_wa_open_failed");
    } else if (name == "loginLater") {
        bool seen = false;
        h.edit_settings([&](Settings& s) {
            s.account.skip_welcome = true;
            seen = s.ready_seen == h.version;
            return true;
        });
        if (seen)
            set_login_view(h, std::nullopt);
        else
            finish_welcome(h);
    } else if (name == "loginFinish") {
        set_login_view(h, std::nullopt);
        if (h.settings_window_exists()) h.close_settings_window();
    } else {
        return false;
    }
    return true;
}

bool AccountWorker::login_reply(const AccountMsg::Reply& reply) {
    const AccountHost& h = host_;
    const std::string& name = reply.name;
    const ApiResponse& response = reply.response;
    constexpr std::string_view kSignInCalls[] = {"mail_start", "wa_start", "verify", "resend", "poll"};
    if (std::find(std::begin(kSignInCalls), std::end(kSignInCalls), name) == std::end(kSignInCalls)) return false;
    // The step alone does not tell attempts apart: a late "verify" for an address the
    // user has left would sign in to it. The new view already cleared the poll mark, so
    // a stale poll leaves it to the poll of the attempt shown.
    if (reply.attempt != lock_account(*h.account)->login_attempt) {
        account_log(h, "login_reply_dropped_" + name);
        return true;
    }
    const Json& body = response.body();
    const bool accepted = is_accepted(response);
    if (name == "mail_start") {
        if (!login_step_is(h, "email")) return true;
        if (!accepted) {
            on_login_error(response);
            return true;
        }
        set_login_view(h, Json{{"step", "code"}, {"session", text_or_null(body, "session")},
                               {"email", text_or_null(body, "email")}});
        const SteadyTime at = after_seconds(h.monotonic_now(), countdown_seconds(body, "resend_in", kDefaultResendSeconds));
        lock_account(*h.account)->resend_at = at;
    } else if (name == "wa_start") {
        if (!login_step_is(h, "whatsapp")) return true;
        if (!accepted) {
            on_login_error(response);
            return true;
        }
        const SteadyTime at =
            after_seconds(h.monotonic_now(), countdown_seconds(body, "expires_in", kDefaultExpirySeconds));
        auto state = lock_account(*h.account);
        if (!view_step_is(*state, "whatsapp")) return true;
        Json& view = *state->login_view;
        for (const char* key : {"session", "code", "text", "number", "link"}) view[key] = text_or_null(body, key);
        view["busy"] = 0;
        state->expires_at = at;
    } else if (name == "verify") {
        if (!login_step_is(h, "code")) return true;
        if (text_member(body, "status") == "done") {
            on_login_success(body);
            return true;
        }
        const std::string error = server_error(body);
        if (error == "too_many_attempts" || error == "session_expired") {
            set_login_view(h, Json{{"step", "email"}, {"email", login_view_field(h, "email")}, {"error", error}});
            return true;
        }
        on_login_error(response);
    } else if (name == "resend") {
        if (!login_step_is(h, "code")) return true;
        if (accepted || member(body, "resend_in") != nullptr) {
            const SteadyTime at =
                after_seconds(h.monotonic_now(), countdown_seconds(body, "resend_in", kDefaultResendSeconds));
            lock_account(*h.account)->resend_at = at;
        }
        if (accepted || server_error(body) == "resend_later") return true;
        on_login_error(response);
    } else if (name == "poll") {
        lock_account(*h.account)->poll_in_flight = false;
        if (!accepted || !login_step_is(h, "whatsapp")) return true;
        const std::string status = text_member(body, "status");
        if (status == "done")
            on_login_success(body);
        else if (status == "expired")
            login_action("loginDoor", "whatsapp");
    } else {
        return false;
    }
    return true;
}

void AccountWorker::on_login_success(const Json& body) {
    const AccountHost& h = host_;
    const std::string key = text_member(body, "device_key");
    std::optional<std::string> stored;
    if (!key.empty() && h.protect_secret) stored = h.protect_secret(key);
    if (!stored || stored->empty()) {
        // Without a stored key "done" would be a sign-in in name only: stay at the step and
        // drop the attempt, so nothing polls on and the user starts the door again.
        {
            auto state = lock_account(*h.account);
            if (state->login_view) {
                Json& view = *state->login_view;
                view["busy"] = 0;
                view["error"] = "key_store_failed";
                view.erase("session");
            }
            state->expires_at.reset();
            state->resend_at.reset();
            state->poll_in_flight = false;
        }
        account_log(h, "login_error_key_store_failed");
        return;
    }
    h.edit_settings([&stored](Settings& s) {
        s.account.device_key = std::move(*stored);
        return true;
    });
    const Json* account = member(body, "account");
    const std::string door = account ? log_safe_code(text_member(*account, "door")) : std::string();
    account_log(h, "login_done_" + door);
    finish_welcome(h);
    refresh_account();
}

void AccountWorker::on_login_error(const ApiResponse& response) {
    const AccountHost& h = host_;
    const Json& body = response.body();
    const unsigned status = response.status();
    const std::string error = server_error(body);
    std::string code;
    if (status == 0 || status == 503)
        code = "network";
    else if (status == 502)
        code = error == "mail_failed" ? "mail_failed" : "network";
    else
        code = error.empty() ? "network" : error;
    {
        auto state = lock_account(*h.account);
        if (state->login_view) {
            Json& view = *state->login_view;
            view["busy"] = 0;
            view["error"] = code;
            if (const Json* left = member(body, "attempts_left")) view["attemptsLeft"] = *left;
        }
    }
    account_log(h, "login_error_" + code);
}

}  // namespace vl::app
