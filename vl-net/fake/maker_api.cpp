#include "vl-net/fake/maker_api.h"

namespace vl::fake {

namespace {

Json error_object(const std::string& code) { return Json{{"error", Json{{"code", code}}}}; }

const std::string* string_member(const Json& body, const char* name) {
    if (!body.is_object()) return nullptr;
    auto it = body.find(name);
    if (it == body.end() || !it->is_string()) return nullptr;
    return &it->get_ref<const std::string&>();
}

std::string mask_email(const std::string& email) {
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0) return "***";
    return email.substr(0, 1) + "***" + email.substr(at);
}

bool has_cyrillic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == 0xD0 || b == 0xD1) return true;
    }
    return false;
}

// The stand-in's "proofreading": the first ASCII letter in upper case, double blanks
// closed up. Enough to see a change come back.
std::string tidy(std::string text) {
    std::string out;
    for (char c : text)
        if (!(c == ' ' && !out.empty() && out.back() == ' ')) out += c;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
            break;
        }
        if (c != ' ') break;
    }
    return out;
}

}  // namespace

MakerApi::MakerApi(FakeServer& server, Options options) : server_(server), options_(std::move(options)) {
    auto bind = [this](Reply (MakerApi::*fn)(const Request&)) {
        return [this, fn](const Request& r) { return (this->*fn)(r); };
    };
    server_.route("POST", "/v1/auth/start", bind(&MakerApi::start));
    server_.route("POST", "/v1/auth/verify", bind(&MakerApi::verify));
    server_.route("POST", "/v1/auth/resend", bind(&MakerApi::resend));
    server_.route("POST", "/v1/auth/poll", bind(&MakerApi::poll));
    server_.route("POST", "/v1/account", bind(&MakerApi::account));
    server_.route("POST", "/v1/account/logout", bind(&MakerApi::logout));
    server_.route("POST", "/v1/text/translations", bind(&MakerApi::translations));
    server_.route("POST", "/v1/text/proofread", bind(&MakerApi::proofread));
    server_.route("POST", "/v1/text/correct", bind(&MakerApi::correct));
    server_.route("GET", "/v1/text/correct", [](const Request&) { return Reply::json(200, Json::object()); });
    server_.route("POST", "/v1/audio/transcriptions/session", bind(&MakerApi::speech_session));
}

void MakerApi::add_device_key(const std::string& key, const std::string& door, const std::string& masked) {
    std::lock_guard lock(mutex_);
    accounts_[key] = Account{door, masked};
}

bool MakerApi::knows_device_key(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return accounts_.count(key) != 0;
}

bool MakerApi::authorised(const Request& r) const {
    const std::string key = r.bearer();
    std::lock_guard lock(mutex_);
    return !key.empty() && accounts_.count(key) != 0;
}

Reply MakerApi::start(const Request& r) {
    const Json body = r.json();
    const std::string* door = string_member(body, "door");
    if (door == nullptr || (*door != "email" && *door != "whatsapp"))
        return Reply::json(400, Json{{"ok", false}, {"error", "bad_door"}});
    std::lock_guard lock(mutex_);
    const std::string session = "s" + std::to_string(++counter_);
    if (*door == "email") {
        const std::string* email = string_member(body, "email");
        if (email == nullptr || email->find('@') == std::string::npos)
            return Reply::json(400, Json{{"ok", false}, {"error", "bad_email"}});
        sign_ins_[session] = SignIn{"email", *email, options_.attempts, 0};
        return Reply::json(200, Json{{"ok", true}, {"session", session}, {"email", *email}, {"resend_in", 60}});
    }
    sign_ins_[session] = SignIn{"whatsapp", "", options_.attempts, 0};
    const std::string text = "Velmora sign-in code " + options_.sign_in_code;
    return Reply::json(200, Json{{"ok", true},
                                 {"session", session},
                                 {"code", options_.sign_in_code},
                                 {"text", text},
                                 {"number", "+10000000000"},
                                 {"link", "https://" + server_.host() + "/wa/" + session},
                                 {"expires_in", 600}});
}

Reply MakerApi::signed_in(const std::string& door, const std::string& masked) {
    // Called with mutex_ held.
    const std::string key = "dk" + std::to_string(++counter_);
    accounts_[key] = Account{door, masked};
    return Reply::json(200, Json{{"ok", true},
                                 {"status", "done"},
                                 {"device_key", key},
                                 {"account", Json{{"door", door}, {"masked", masked}}}});
}

Reply MakerApi::verify(const Request& r) {
    const Json body = r.json();
    const std::string* session = string_member(body, "session");
    const std::string* code = string_member(body, "code");
    std::lock_guard lock(mutex_);
    auto it = session ? sign_ins_.find(*session) : sign_ins_.end();
    if (it == sign_ins_.end()) return Reply::json(400, Json{{"ok", false}, {"error", "session_expired"}});
    SignIn& s = it->second;
    if (code == nullptr || *code != options_.sign_in_code) {
        if (--s.attempts_left <= 0) {
            sign_ins_.erase(it);
            return Reply::json(400, Json{{"ok", false}, {"error", "too_many_attempts"}, {"attempts_left", 0}});
        }
        return Reply::json(400, Json{{"ok", false}, {"error", "wrong_code"}, {"attempts_left", s.attempts_left}});
    }
    const std::string masked = mask_email(s.email);
    const std::string door = s.door;
    sign_ins_.erase(it);
    return signed_in(door, masked);
}

Reply MakerApi::resend(const Request& r) {
    const Json body = r.json();
    const std::string* session = string_member(body, "session");
    std::lock_guard lock(mutex_);
    if (session == nullptr || sign_ins_.count(*session) == 0)
        return Reply::json(400, Json{{"ok", false}, {"error", "session_expired"}});
    return Reply::json(200, Json{{"ok", true}, {"resend_in", 60}});
}

Reply MakerApi::poll(const Request& r) {
    const Json body = r.json();
    const std::string* session = string_member(body, "session");
    std::lock_guard lock(mutex_);
    auto it = session ? sign_ins_.find(*session) : sign_ins_.end();
    if (it == sign_ins_.end()) return Reply::json(200, Json{{"ok", true}, {"status", "expired"}});
    if (++it->second.polls <= options_.polls_until_received)
        return Reply::json(200, Json{{"ok", true}, {"status", "waiting"}});
    sign_ins_.erase(it);
    return signed_in("whatsapp", "+1 *** *** 0000");
}

Reply MakerApi::account(const Request& r) {
    const std::string key = r.bearer();
    std::lock_guard lock(mutex_);
    auto it = accounts_.find(key);
    if (key.empty() || it == accounts_.end()) return Reply::json(401, Json{{"ok", false}, {"error", "invalid_key"}});
    return Reply::json(200, Json{{"ok", true}, {"account", Json{{"door", it->second.door}, {"masked", it->second.masked}}}});
}

Reply MakerApi::logout(const Request& r) {
    const std::string key = r.bearer();
    std::lock_guard lock(mutex_);
    if (key.empty() || accounts_.erase(key) == 0)
        return Reply::json(401, Json{{"ok", false}, {"error", "invalid_key"}});
    return Reply::json(200, Json{{"ok", true}});
}

Reply MakerApi::translations(const Request& r) {
    if (!authorised(r)) return Reply::json(401, error_object("invalid_key"));
    const Json body = r.json();
    const std::string* target = string_member(body, "target");
    const std::string* text = string_member(body, "text");
    if (target == nullptr || text == nullptr) return Reply::json(400, error_object("bad_request"));
    return Reply::json(200, Json{{"text", "[" + *target + "] " + *text},
                                 {"source_language", has_cyrillic(*text) ? "ru" : "en"}});
}

Reply MakerApi::proofread(const Request& r) {
    if (!authorised(r)) return Reply::json(401, error_object("invalid_key"));
    const Json body = r.json();
    const std::string* text = string_member(body, "text");
    if (text == nullptr) return Reply::json(400, error_object("bad_request"));
    return Reply::json(200, Json{{"text", tidy(*text)}});
}

Reply MakerApi::correct(const Request& r) {
    if (!authorised(r)) return Reply::json(401, error_object("invalid_key"));
    const Json body = r.json();
    const std::string* text = string_member(body, "text");
    if (text == nullptr) return Reply::json(400, error_object("bad_request"));
    return Reply::json(200, Json{{"text", tidy(*text)}, {"model", "stand-in"}});
}

Reply MakerApi::speech_session(const Request& r) {
    if (!authorised(r)) return Reply::json(401, error_object("invalid_key"));
    std::lock_guard lock(mutex_);
    return Reply::json(200, Json{{"value", "ek" + std::to_string(++counter_)},
                                 {"relay", "wss://" + server_.host() + "/v1/realtime"},
                                 {"model", "stand-in-transcribe"}});
}

}  // namespace vl::fake
