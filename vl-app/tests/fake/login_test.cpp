// Sign-in through the stand-in: both doors to "done", the scripted replies of every step,
// links, the welcome choices, client ids, a key that cannot be stored, and no secret left
// in the data folder.
#include "account_fixture.h"

#include <fstream>
#include <iterator>

namespace vl::app::test {
namespace {

using fake::Reply;

class LoginTest : public AccountTest {
public:
    // The e-mail door up to the code step, with the stand-in's session.
    void to_code_step(const std::string& email = "user@example.com") {
        act("loginDoor", "email");
        act("loginEmail", email);
        ASSERT_TRUE(pump());
        ASSERT_EQ(view().value("step", ""), "code");
    }
    // The messenger door up to its started session.
    void to_whatsapp_step() {
        act("loginDoor", "whatsapp");
        ASSERT_TRUE(pump());
        ASSERT_EQ(view().value("busy", -1), 0);
    }
    std::string clear_stored_key() { return unseal(app.stored_key()).value_or(""); }
};

TEST_F(LoginTest, EmailDoorToDone) {
    app.settings.ready_seen = "4.0.40";
    act("loginBegin");
    EXPECT_EQ(view(), (Json{{"step", "start"}}));
    EXPECT_EQ(app.windows_shown, 1);
    act("loginDoor", "sms");  // no such door
    act("loginDoor", "Email");
    EXPECT_EQ(view(), (Json{{"step", "start"}}));
    act("loginDoor", "email");
    EXPECT_EQ(view(), (Json{{"step", "email"}}));
    EXPECT_TRUE(server.requests().empty());

    act("loginEmail", " \t user@example.com \u00A0");
    EXPECT_EQ(view(), (Json{{"step", "email"}, {"busy", 1}, {"email", "user@example.com"}}));
    ASSERT_TRUE(pump());
    const auto starts = requests_to("/v1/auth/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].body, R"({"client_id":"000004d2-00000000-18867251-edfa0000","device_name":"DESK-7",)"
                              R"("door":"email","email":"user@example.com","lang":"ru"})");
    EXPECT_EQ(starts[0].header_count("Authorization"), 0u);
    EXPECT_EQ(view(), (Json{{"step", "code"}, {"session", "s1"}, {"email", "user@example.com"}}));
    EXPECT_EQ(resend_in(), 60s);

    act("loginCode", "123456");
    EXPECT_EQ(view().value("busy", -1), 1);
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/auth/verify").at(0).json(), (Json{{"code", "123456"}, {"session", "s1"}}));
    EXPECT_EQ(view(), (Json{{"step", "done"}}));
    EXPECT_FALSE(resend_in());
    const std::string key = clear_stored_key();
    EXPECT_TRUE(services.api().knows_device_key(key));
    EXPECT_EQ(app.snapshot().ready_seen, "4.1.0");
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_done_email"});

    // The account is fetched with the new key.
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/account").at(0).bearer(), key);
    EXPECT_EQ(app.record(), (Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "u***@example.com"}}}}));

    app.window_open = true;
    act("loginFinish");
    EXPECT_EQ(view(), "none");
    EXPECT_EQ(app.windows_closed, 1);
}

TEST_F(LoginTest, MessengerDoorToDone) {
    app.window_open = true;
    act("loginDoor", "whatsapp");
    EXPECT_EQ(view(), (Json{{"step", "whatsapp"}, {"busy", 1}}));
    tick();  // no session yet: nothing to poll
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/auth/start").at(0).json().value("door", ""), "whatsapp");
    EXPECT_FALSE(requests_to("/v1/auth/start").at(0).json().contains("email"));
    const std::string link = "https://" + server.host() + "/wa/s1";
    EXPECT_EQ(view(), (Json{{"step", "whatsapp"},
                            {"busy", 0},
                            {"session", "s1"},
                            {"code", "123456"},
                            {"text", "Velmora sign-in code 123456"},
                            {"number", "+10000000000"},
                            {"link", link}}));
    EXPECT_EQ(expires_in(), 600s);

    act("loginOpenWa");
    EXPECT_EQ(app.opened, std::vector<std::string>{link});
    act("loginCopy");
    EXPECT_EQ(app.clipboard, std::vector<std::string>{"Velmora sign-in code 123456"});

    // The stand-in answers "waiting" twice, then the message has arrived.
    for (int i = 0; i < 3; ++i) {
        tick();
        ASSERT_TRUE(pump());
    }
    EXPECT_EQ(requests_to("/v1/auth/poll").size(), 3u);
    EXPECT_EQ(view(), (Json{{"step", "done"}}));
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_done_whatsapp"});
    ASSERT_TRUE(pump());
    EXPECT_EQ(app.record().value_or(nullptr).at("account").at("door"), "whatsapp");
    tick();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(requests_to("/v1/auth/poll").size(), 3u);
}

// One scripted reply at one step: the view, the deadlines and the log lines after it.
struct ReplyCase {
    const char* name;
    const char* step;  // "email" (loginEmail sent), "code" (loginCode sent), "resend", "whatsapp", "poll"
    std::optional<Reply> reply;  // none: nobody answers
    Json view;                   // without "session"
    std::optional<std::chrono::seconds> resend;
    std::optional<std::chrono::seconds> expiry;
    std::vector<std::string> log;
};

Reply json(unsigned status, const Json& body) { return Reply::json(status, body); }
Reply raw(unsigned status, const char* body) { return Reply::raw(status, body, "application/json"); }

TEST_F(LoginTest, ScriptedReplies) {
    const Json email_busy = Json{{"step", "email"}, {"busy", 0}, {"email", "user@example.com"}};
    const Json code_step = Json{{"step", "code"}, {"email", "user@example.com"}};
    const auto with = [](Json v, const Json& more) {
        v.update(more);
        return v;
    };
    const ReplyCase cases[] = {
        // The e-mail start.
        {"mail_failed", "email", json(502, {{"ok", false}, {"error", "mail_failed"}}),
         with(email_busy, {{"error", "mail_failed"}}), {}, {}, {"login_error_mail_failed"}},
        {"502 other", "email", json(502, {{"ok", false}, {"error", "bad_email"}}),
         with(email_busy, {{"error", "network"}}), {}, {}, {"login_error_network"}},
        {"503", "email", json(503, {{"ok", false}, {"error", "bad_email"}}), with(email_busy, {{"error", "network"}}),
         {}, {}, {"login_error_network"}},
        {"no reply", "email", std::nullopt, with(email_busy, {{"error", "network"}}), {}, {}, {"login_error_network"}},
        {"bad_email", "email", json(400, {{"ok", false}, {"error", "bad_email"}}),
         with(email_busy, {{"error", "bad_email"}}), {}, {}, {"login_error_bad_email"}},
        {"ok false without error", "email", json(200, {{"ok", false}}), with(email_busy, {{"error", "network"}}), {},
         {}, {"login_error_network"}},
        {"ok 1.0", "email", raw(200, R"({"ok":1.0,"session":"x"})"), with(email_busy, {{"error", "network"}}), {}, {},
         {"login_error_network"}},
        {"ok 1", "email", raw(200, R"({"ok":1,"session":"x","email":"u@e.c","resend_in":45})"),
         Json{{"step", "code"}, {"email", "u@e.c"}}, 45s, {}, {}},
        {"no email, resend_in 0", "email", json(200, {{"ok", true}, {"session", "x"}, {"resend_in", 0}}),
         Json{{"step", "code"}, {"email", nullptr}}, 0s, {}, {}},
        {"resend_in -5", "email", json(200, {{"ok", true}, {"session", "x"}, {"resend_in", -5}}),
         Json{{"step", "code"}, {"email", nullptr}}, 60s, {}, {}},
        {"resend_in a week", "email", json(200, {{"ok", true}, {"session", "x"}, {"resend_in", 604800}}),
         Json{{"step", "code"}, {"email", nullptr}}, 86400s, {}, {}},
        // A server's error text is cut to what a log line may carry.
        {"forged error", "email", json(400, {{"ok", false}, {"error", "bad\r\n2026-01-01 00:00:00 login_done_x"}}),
         with(email_busy, {{"error", "bad2026-01-0100:00:00login_done_x"}}), {}, {},
         {"login_error_bad2026-01-0100:00:00login_done_x"}},
        {"only unsafe characters", "email", json(400, {{"ok", false}, {"error", "\r\n"}}),
         with(email_busy, {{"error", "network"}}), {}, {}, {"login_error_network"}},
        // The code.
        {"wrong code", "code", json(400, {{"ok", false}, {"error", "wrong_code"}, {"attempts_left", 2}}),
         with(code_step, {{"busy", 0}, {"error", "wrong_code"}, {"attemptsLeft", 2}}), 60s, {},
         {"login_error_wrong_code"}},
        {"too many attempts", "code", json(403, {{"ok", false}, {"error", "too_many_attempts"}}),
         Json{{"step", "email"}, {"email", "user@example.com"}, {"error", "too_many_attempts"}}, {}, {}, {}},
        {"session expired", "code", json(400, {{"ok", false}, {"error", "session_expired"}}),
         Json{{"step", "email"}, {"email", "user@example.com"}, {"error", "session_expired"}}, {}, {}, {}},
        {"verify 503", "code", json(503, {{"error", "wrong_code"}}), with(code_step, {{"busy", 0}, {"error", "network"}}),
         60s, {}, {"login_error_network"}},
        // The resend.
        {"resend later", "resend", json(429, {{"ok", false}, {"error", "resend_later"}, {"resend_in", 30}}), code_step,
         30s, {}, {}},
        {"resend refused with a countdown", "resend", json(400, {{"ok", false}, {"error", "nope"}, {"resend_in", 5}}),
         with(code_step, {{"busy", 0}, {"error", "nope"}}), 5s, {}, {"login_error_nope"}},
        {"resend accepted without countdown", "resend", json(200, {{"ok", true}}), code_step, 60s, {}, {}},
        {"resend failed", "resend", std::nullopt, with(code_step, {{"busy", 0}, {"error", "network"}}), 60s, {},
         {"login_error_network"}},
        // The messenger start.
        {"wa_start without expires_in", "whatsapp", json(200, {{"ok", true}, {"session", "w"}}),
         Json{{"step", "whatsapp"}, {"busy", 0}, {"code", nullptr}, {"text", nullptr}, {"number", nullptr},
              {"link", nullptr}},
         {}, 600s, {}},
        {"expires_in -5", "whatsapp", json(200, {{"ok", true}, {"session", "w"}, {"expires_in", -5}}),
         Json{{"step", "whatsapp"}, {"busy", 0}, {"code", nullptr}, {"text", nullptr}, {"number", nullptr},
              {"link", nullptr}},
         {}, 600s, {}},
        {"expires_in 12.5", "whatsapp", json(200, {{"ok", true}, {"session", "w"}, {"expires_in", 12.5}}),
         Json{{"step", "whatsapp"}, {"busy", 0}, {"code", nullptr}, {"text", nullptr}, {"number", nullptr},
              {"link", nullptr}},
         {}, 600s, {}},
        {"expires_in beyond the clock", "whatsapp",
         raw(200, R"({"ok":true,"session":"w","expires_in":18446744073709551615})"),
         Json{{"step", "whatsapp"}, {"busy", 0}, {"code", nullptr}, {"text", nullptr}, {"number", nullptr},
              {"link", nullptr}},
         {}, 86400s, {}},
        {"wa_start refused", "whatsapp", json(429, {{"ok", false}, {"error", "rate_limited"}, {"attempts_left", 0}}),
         Json{{"step", "whatsapp"}, {"busy", 0}, {"error", "rate_limited"}, {"attemptsLeft", 0}}, {}, {},
         {"login_error_rate_limited"}},
        // The poll.
        {"poll waiting", "poll", json(200, {{"ok", true}, {"status", "pending"}}), Json(), {}, 600s, {}},
        {"poll refused", "poll", json(503, {{"ok", false}}), Json(), {}, 600s, {}},
        {"poll failed", "poll", std::nullopt, Json(), {}, 600s, {}},
        {"poll expired", "poll", json(200, {{"ok", true}, {"status", "expired"}}),
         Json{{"step", "whatsapp"}, {"busy", 1}}, {}, {}, {}},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(app.dir / "voice.log");
        set_login_view(worker->host(), std::nullopt);
        make_worker();
        app.window_open = true;
        const std::string step = c.step;
        Json whatsapp_view;
        if (step == "code" || step == "resend") to_code_step();
        if (step == "poll") {
            to_whatsapp_step();
            whatsapp_view = view();
        }
        make_worker(c.reply ? api : unreachable_api());
        const std::string route = step == "email" || step == "whatsapp" ? "/v1/auth/start"
                                  : step == "code"                      ? "/v1/auth/verify"
                                  : step == "resend"                    ? "/v1/auth/resend"
                                                                        : "/v1/auth/poll";
        if (c.reply) server.script("POST", route, *c.reply);
        if (step == "email") act("loginEmail", "user@example.com");
        if (step == "code") act("loginCode", "000000");
        if (step == "resend") act("loginResend");
        if (step == "whatsapp") act("loginDoor", "whatsapp");
        if (step == "poll") tick();
        ASSERT_TRUE(pump());
        Json shown = view();
        if (shown.is_object()) shown.erase("session");
        if (step == "poll" && c.view.is_null()) {
            EXPECT_EQ(view(), whatsapp_view);  // unchanged
        } else {
            EXPECT_EQ(shown, c.view);
        }
        const auto resend = resend_in();
        const auto expiry = expires_in();
        EXPECT_EQ(resend, c.resend ? std::optional<std::chrono::milliseconds>(*c.resend) : std::nullopt);
        EXPECT_EQ(expiry, c.expiry ? std::optional<std::chrono::milliseconds>(*c.expiry) : std::nullopt);
        EXPECT_EQ(app.log_lines(), c.log);
        EXPECT_FALSE(lock_account(*app.account)->poll_in_flight);
        if (step == "poll" && std::string(c.name) == "poll expired") {
            // A new messenger sign-in was started.
            ASSERT_TRUE(pump());
            EXPECT_EQ(view().value("busy", -1), 0);
        }
        EXPECT_TRUE(app.stored_key().empty());
        EXPECT_TRUE(quiet());
    }
}

TEST_F(LoginTest, RepliesForAStepNoLongerShownAreDropped) {
    Reply late = Reply::json(200, Json{{"ok", true}, {"session", "late"}, {"email", "user@example.com"}});
    late.delay = 200ms;
    server.script("POST", "/v1/auth/start", late);
    act("loginEmail", "  user@example.com  ");
    act("loginBack");
    EXPECT_EQ(view(), (Json{{"step", "start"}, {"email", "user@example.com"}}));
    ASSERT_TRUE(pump());
    EXPECT_EQ(view(), (Json{{"step", "start"}, {"email", "user@example.com"}}));
    EXPECT_FALSE(resend_in());

    // The code step's calls only go out at the code step.
    act("loginCode", "123456");
    act("loginResend");
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(requests_to("/v1/auth/verify").empty());
    EXPECT_TRUE(requests_to("/v1/auth/resend").empty());

    // A verify answer arriving after the user chose the other door.
    to_code_step();
    Reply slow = Reply::json(200, Json{{"ok", true}, {"status", "done"}, {"device_key", "dk-late"}});
    slow.delay = 200ms;
    server.script("POST", "/v1/auth/verify", slow);
    act("loginCode", "123456");
    act("loginDoor", "email");
    ASSERT_TRUE(pump());
    EXPECT_EQ(view(), (Json{{"step", "email"}}));
    EXPECT_EQ(app.stored_key(), "");

    // Back from the code step keeps the address; a new code clears the old error.
    to_code_step();
    server.script("POST", "/v1/auth/verify", Reply::json(400, Json{{"ok", false}, {"error", "wrong_code"}}));
    act("loginCode", "1");
    ASSERT_TRUE(pump());
    EXPECT_EQ(view().value("error", ""), "wrong_code");
    Reply held = Reply::json(400, Json{{"ok", false}, {"error", "wrong_code"}});
    held.delay = 200ms;
    server.script("POST", "/v1/auth/verify", held);
    act("loginCode", "2");
    EXPECT_FALSE(view().contains("error"));
    EXPECT_EQ(view().value("busy", -1), 1);
    ASSERT_TRUE(pump());
    act("loginBack");
    EXPECT_EQ(view(), (Json{{"step", "email"}, {"email", "user@example.com"}}));
}

// Every file of the data folder that holds `needle`.
std::vector<std::string> files_holding(const std::filesystem::path& dir, const std::string& needle) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (bytes.find(needle) != std::string::npos) out.push_back(entry.path().filename().string());
    }
    return out;
}

// The user leaves an attempt whose call is still out and starts another: the late reply
// belongs to the abandoned attempt and must not act on the one shown, even at its step.
TEST_F(LoginTest, ALateReplyOfAnAbandonedAttemptIsDropped) {
    // A slow "verify" for a@, while the user has gone back and reached b@'s code.
    to_code_step("a@x.test");
    const std::string session_a = view().value("session", "");
    Reply slow_done = Reply::json(200, Json{{"ok", true}, {"status", "done"}, {"device_key", "dk-a-late-4471"},
                                            {"account", {{"door", "email"}, {"masked", "a***@x.test"}}}});
    slow_done.delay = 400ms;
    server.script("POST", "/v1/auth/verify", slow_done);
    act("loginCode", "123456");
    act("loginBack");
    act("loginEmail", "b@x.test");
    ASSERT_TRUE(pump());  // b@'s start, answered at once
    const Json code_b = view();
    ASSERT_EQ(code_b.value("email", ""), "b@x.test");
    ASSERT_NE(code_b.value("session", ""), session_a);
    ASSERT_TRUE(pump());  // a@'s late "verify"
    EXPECT_EQ(view(), code_b);
    EXPECT_EQ(app.stored_key(), "");
    EXPECT_TRUE(quiet());  // no account refresh for a@
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_reply_dropped_verify"});
    // b@'s own code still signs in, to b@'s session.
    act("loginCode", "123456");
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/auth/verify").back().json().value("session", ""), code_b.value("session", ""));
    EXPECT_EQ(view(), (Json{{"step", "done"}}));
    EXPECT_NE(clear_stored_key(), "dk-a-late-4471");
    EXPECT_TRUE(services.api().knows_device_key(clear_stored_key()));
    ASSERT_TRUE(pump());  // the account

    // A slow "mail_start" for a@ landing while b@'s start is still out: the view must
    // wait for b@'s session, and the code then goes there.
    std::filesystem::remove(app.dir / "voice.log");
    set_login_view(worker->host(), std::nullopt);
    server.route("POST", "/v1/auth/start", [](const fake::Request& r) {
        const std::string email = r.json().value("email", "");
        const bool a = email == "a@x.test";
        Reply reply = Reply::json(200, Json{{"ok", true}, {"session", a ? "sa" : "sb"}, {"email", email}});
        reply.delay = a ? 200ms : 600ms;
        return reply;
    });
    act("loginDoor", "email");
    act("loginEmail", "a@x.test");
    act("loginBack");
    act("loginDoor", "email");
    act("loginEmail", "b@x.test");
    ASSERT_TRUE(pump());  // a@'s late start
    EXPECT_EQ(view(), (Json{{"step", "email"}, {"busy", 1}, {"email", "b@x.test"}}));
    EXPECT_FALSE(resend_in());
    ASSERT_TRUE(pump());  // b@'s
    EXPECT_EQ(view(), (Json{{"step", "code"}, {"session", "sb"}, {"email", "b@x.test"}}));
    server.script("POST", "/v1/auth/verify", Reply::json(400, Json{{"ok", false}, {"error", "wrong_code"}}));
    act("loginCode", "654321");
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/auth/verify").back().json(), (Json{{"code", "654321"}, {"session", "sb"}}));
    EXPECT_EQ(app.log_lines(), (std::vector<std::string>{"login_reply_dropped_mail_start", "login_error_wrong_code"}));
    // Nothing the user typed and no key reaches the log.
    for (const char* secret : {"a@x.test", "b@x.test", "123456", "654321", "dk-a-late-4471"})
        EXPECT_TRUE(files_holding(app.dir.path(), secret).empty()) << secret;
}

TEST_F(LoginTest, MessengerLinks) {
    struct Case {
        std::string link;
        bool opened;
    };
    const std::string host = server.host();
    const Case cases[] = {
        {"https://" + host + "/wa/s1", true},
        {"http://" + host + "/wa/s1", false},
        {"https://wa.me/15550001", false},
        {"HTTPS://" + host + "/wa/s1", false},
        {"https://" + host + "@evil.example/wa", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        std::filesystem::remove(app.dir / "voice.log");
        app.opened.clear();
        server.script("POST", "/v1/auth/start", Reply::json(200, Json{{"ok", true}, {"session", "w"}, {"link", c.link}}));
        act("loginDoor", "whatsapp");
        ASSERT_TRUE(pump());
        lock_account(*app.account)->login_view->operator[]("error") = "open_failed";
        act("loginOpenWa");
        EXPECT_EQ(app.opened.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(view().contains("error"), !c.opened);
        const std::vector<std::string> lines = c.opened ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"login_wa_open_failed"};
        EXPECT_EQ(app.log_lines(), lines);
    }
    // The shell failing to open an allowed link.
    app.open_fails = true;
    std::filesystem::remove(app.dir / "voice.log");
    act("loginDoor", "whatsapp");
    ASSERT_TRUE(pump());
    act("loginOpenWa");
    EXPECT_EQ(view().value("error", ""), "open_failed");
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_wa_open_failed"});
    // Without a view: nothing to mark, the line still written.
    set_login_view(worker->host(), std::nullopt);
    act("loginOpenWa");
    act("loginCopy");
    EXPECT_EQ(view(), "none");
    EXPECT_EQ(app.clipboard, std::vector<std::string>{""});
}

TEST_F(LoginTest, SignInLater) {
    for (const bool seen : {true, false}) {
        SCOPED_TRACE(seen);
        app.settings.account.skip_welcome = false;
        app.settings.ready_seen = seen ? "4.1.0" : "4.0.40";
        set_login_view(worker->host(), new_login_view("start"));
        act("loginLater");
        EXPECT_TRUE(app.snapshot().account.skip_welcome);
        EXPECT_EQ(app.snapshot().ready_seen, "4.1.0");
        EXPECT_EQ(view(), seen ? Json("none") : new_login_view("done"));
        const Settings on_disk = std::get<Settings>(read_settings_file(app.dir / "velmora4.json"));
        EXPECT_TRUE(on_disk.account.skip_welcome);
        EXPECT_EQ(on_disk.ready_seen, "4.1.0");
    }
}

TEST_F(LoginTest, ClientIdsAndTheDeviceName) {
    struct Case {
        std::string stored;
        bool replaced;
    };
    const Case cases[] = {
        {"", true}, {"abcdefg", true}, {std::string(65, 'a'), true}, {"abcd_efgh", true},
        {"my-client-01", false}, {std::string(64, 'Z'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        app.settings.account.client_id = c.stored;
        const int saves = app.saves;
        const Json body = login_start_body(worker->host(), "whatsapp");
        const std::string expected = c.replaced ? "000004d2-00000000-18867251-edfa0000" : c.stored;
        EXPECT_EQ(body, (Json{{"client_id", expected}, {"device_name", "DESK-7"}, {"door", "whatsapp"}, {"lang", "ru"}}));
        EXPECT_EQ(app.snapshot().account.client_id, expected);
        EXPECT_EQ(app.saves, saves + (c.replaced ? 1 : 0));
        // Made once, then reused.
        EXPECT_EQ(login_start_body(worker->host(), "email").at("client_id"), expected);
        EXPECT_EQ(app.saves, saves + (c.replaced ? 1 : 0));
    }
    app.settings.lang = "en";
    app.env.erase(u"COMPUTERNAME");
    EXPECT_EQ(login_start_body(worker->host(), "email").at("device_name"), "PC");
    EXPECT_EQ(login_start_body(worker->host(), "email").at("lang"), "en");
    app.env[u"COMPUTERNAME"] = std::u16string(u"DESK") + char16_t(0xD800);
    EXPECT_EQ(login_start_body(worker->host(), "email").at("device_name"), "PC");
    app.env[u"COMPUTERNAME"] = u"\u041F\u041A-\U0001F600";
    EXPECT_EQ(login_start_body(worker->host(), "email").at("device_name"), "\u041F\u041A-\U0001F600");
}

TEST_F(LoginTest, AKeyThatCannotBeStoredLeavesTheUserAtTheStep) {
    const std::string old_key = seal("dk-earlier");
    struct Case {
        const char* name;
        bool protect_fails;
        std::optional<Reply> verify;  // none: the stand-in's own success
    };
    const Case cases[] = {
        {"protection fails", true, std::nullopt},
        {"no device_key", false, Reply::json(200, Json{{"ok", true}, {"status", "done"}})},
        {"device_key not a text", false, Reply::json(200, Json{{"status", "done"}, {"device_key", 7}})},
        {"empty device_key", false, Reply::json(200, Json{{"status", "done"}, {"device_key", ""}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(app.dir / "voice.log");
        app.settings.account.device_key = old_key;
        app.settings.ready_seen = "4.0.40";
        app.protect_fails = c.protect_fails;
        to_code_step();
        if (c.verify) server.script("POST", "/v1/auth/verify", *c.verify);
        act("loginCode", "123456");
        ASSERT_TRUE(pump());
        EXPECT_EQ(view(), (Json{{"step", "code"}, {"busy", 0}, {"email", "user@example.com"}, {"error", "key_store_failed"}}));
        EXPECT_FALSE(resend_in());
        EXPECT_EQ(app.stored_key(), old_key);
        EXPECT_EQ(app.snapshot().ready_seen, "4.0.40");
        EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_error_key_store_failed"});
        EXPECT_TRUE(quiet());  // nothing refreshed
        EXPECT_TRUE(requests_to("/v1/account").empty());
    }

    // The messenger's attempt is dropped too: no more polls.
    std::filesystem::remove(app.dir / "voice.log");
    app.protect_fails = true;
    app.window_open = true;
    to_whatsapp_step();
    for (int i = 0; i < 3; ++i) {
        tick();
        ASSERT_TRUE(pump());
    }
    EXPECT_EQ(view().value("step", ""), "whatsapp");
    EXPECT_EQ(view().value("error", ""), "key_store_failed");
    EXPECT_FALSE(view().contains("session"));
    EXPECT_FALSE(expires_in());
    tick();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(requests_to("/v1/auth/poll").size(), 3u);
    EXPECT_EQ(app.stored_key(), old_key);
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"login_error_key_store_failed"});
}

TEST_F(LoginTest, NoSecretInTheDataFolder) {
    to_code_step();
    act("loginCode", "123456");
    ASSERT_TRUE(pump());
    ASSERT_TRUE(pump());  // the account
    const std::string key = clear_stored_key();
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(app.record());
    act("accountRefresh");
    ASSERT_TRUE(pump());
    EXPECT_TRUE(files_holding(app.dir.path(), key).empty());
    EXPECT_EQ(files_holding(app.dir.path(), seal(key)), std::vector<std::string>{"velmora4.json"});

    act("accountLogout");
    ASSERT_TRUE(pump());
    EXPECT_TRUE(files_holding(app.dir.path(), key).empty());
    EXPECT_TRUE(files_holding(app.dir.path(), seal(key)).empty());
    EXPECT_EQ(app.log_lines(), (std::vector<std::string>{"login_done_email", "account_logout"}));
}

}  // namespace
}  // namespace vl::app::test
