// The account worker against the stand-in: the start-up rule, the tick's poll and
// refresh, the account and logout replies, and the rejection of a key that a later
// sign-in has replaced.
#include "account_fixture.h"

#include <thread>

namespace vl::app::test {
namespace {

using fake::Reply;

TEST_F(AccountTest, StartRules) {
    struct Case {
        const char* name;
        bool signed_in;
        bool skip_welcome;
        bool seen;  // ready_seen is this version
        std::optional<std::u16string> no_welcome;
        Json view;  // "none" without one
        int shown;
        int pushes;
        bool refreshed;
    };
    const Case cases[] = {
        {"signed in, welcome seen", true, false, true, std::nullopt, "none", 0, 0, true},
        {"signed in, new version", true, false, false, std::nullopt, Json{{"step", "done"}}, 1, 1, true},
        {"skipped, new version", false, true, false, std::nullopt, Json{{"step", "done"}}, 1, 1, false},
        {"skipped, welcome seen", false, true, true, std::nullopt, "none", 0, 0, false},
        {"signed out", false, false, true, std::nullopt, Json{{"step", "start"}}, 1, 0, false},
        {"signed out, new version", false, false, false, std::nullopt, Json{{"step", "start"}}, 1, 0, false},
        {"no welcome (empty), signed in", true, false, false, u"", "none", 0, 0, true},
        {"no welcome, signed out", false, false, false, u"1", "none", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestApp& a = app;
        *lock_account(*a.account) = AccountState{};
        a.settings = default_settings();
        if (c.signed_in) a.set_key(kKey);
        a.settings.account.skip_welcome = c.skip_welcome;
        a.settings.ready_seen = c.seen ? "4.1.0" : "4.0.40";
        a.env.erase(u"VL_NO_WELCOME");
        if (c.no_welcome) a.env[u"VL_NO_WELCOME"] = *c.no_welcome;
        a.windows_shown = 0;
        a.pushes = 0;
        server.clear_requests();
        make_worker();

        worker->start();
        EXPECT_EQ(view(), c.view);
        EXPECT_EQ(a.windows_shown, c.shown);
        EXPECT_EQ(a.pushes, c.pushes);
        if (c.view == Json{{"step", "done"}}) {
            EXPECT_EQ(a.snapshot().ready_seen, "4.1.0");
        }
        if (c.refreshed) {
            ASSERT_TRUE(pump());
            ASSERT_EQ(requests_to("/v1/account").size(), 1u);
            EXPECT_EQ(requests_to("/v1/account")[0].bearer(), kKey);
            EXPECT_EQ(a.record(), (Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "u***@example.com"}}}}));
        }
        EXPECT_TRUE(quiet());
        EXPECT_EQ(requests_to("/v1/account").size(), c.refreshed ? 1u : 0u);
    }

    // A welcome shown once is not shown at the next start.
    app.settings = default_settings();
    app.settings.account.skip_welcome = true;
    app.env.erase(u"VL_NO_WELCOME");
    app.windows_shown = 0;
    make_worker();
    worker->start();
    EXPECT_EQ(app.windows_shown, 1);
    set_login_view(worker->host(), std::nullopt);
    make_worker();
    worker->start();
    EXPECT_EQ(app.windows_shown, 1);
    EXPECT_EQ(view(), "none");
}

TEST_F(AccountTest, AnUnreadableKeyCountsAsSignedOut) {
    app.settings.account.device_key = "sealed:zz";  // not ours to read
    app.settings.ready_seen = "4.1.0";
    worker->start();
    EXPECT_EQ(view(), (Json{{"step", "start"}}));
    act("accountRefresh");
    act("accountLogout");
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(app.stored_key(), "");
}

TEST(AccountTick, TicksUntilTheChannelCloses) {
    auto [tx, rx] = make_channel<AccountMsg>();
    std::thread ticker(run_account_tick, tx, 2ms);
    tx.reset();
    for (int i = 0; i < 3; ++i) {
        AccountMsg msg;
        ASSERT_EQ(rx.recv_for(msg, 5s), RecvStatus::item);
        EXPECT_TRUE(std::holds_alternative<AccountMsg::Tick>(msg.value));
    }
    rx.reset();
    ticker.join();
}

TEST_F(AccountTest, OneMessengerPollAtATimeAndOnlyWhileTheWindowIsOpen) {
    act("loginDoor", "whatsapp");
    ASSERT_TRUE(pump());  // the messenger sign-in starts
    ASSERT_EQ(view().value("session", ""), "s1");

    tick();  // the settings window is closed
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(requests_to("/v1/auth/poll").empty());

    app.window_open = true;
    server.script("POST", "/v1/auth/poll", Reply::json(200, Json{{"ok", true}, {"status", "waiting"}}));
    tick();
    tick();
    tick();
    EXPECT_TRUE(lock_account(*app.account)->poll_in_flight);
    ASSERT_TRUE(pump());
    EXPECT_TRUE(quiet());
    ASSERT_EQ(requests_to("/v1/auth/poll").size(), 1u);
    EXPECT_EQ(requests_to("/v1/auth/poll")[0].json(), (Json{{"session", "s1"}}));
    EXPECT_EQ(requests_to("/v1/auth/poll")[0].bearer(), "");
    EXPECT_FALSE(lock_account(*app.account)->poll_in_flight);
    EXPECT_EQ(view().value("step", ""), "whatsapp");

    tick();  // the answer came: the next tick polls again
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/auth/poll").size(), 2u);
}

TEST_F(AccountTest, ASignedInAccountIsRefreshedOnlyAfterMoreThan1800Seconds) {
    app.set_key(kKey);
    act("accountRefresh");
    ASSERT_TRUE(pump());
    ASSERT_TRUE(worker->last_refresh());
    EXPECT_EQ(*worker->last_refresh(), app.now());

    app.advance(1800s);
    tick();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(requests_to("/v1/account").size(), 1u);

    app.advance(1ms);
    tick();
    ASSERT_TRUE(pump());
    EXPECT_EQ(requests_to("/v1/account").size(), 2u);
    EXPECT_EQ(*worker->last_refresh(), app.now());

    // Signed out, the rule still runs on every tick but sends nothing.
    app.settings.account.device_key.clear();
    app.advance(3600s);
    tick();
    EXPECT_TRUE(quiet());
    EXPECT_EQ(requests_to("/v1/account").size(), 2u);
}

TEST_F(AccountTest, AccountReplies) {
    const Json old_record = Json{{"ok", true}, {"account", {{"door", "whatsapp"}, {"masked", "+1 ***"}}}};
    struct Case {
        const char* name;
        std::optional<Reply> reply;  // none: nobody answers
        bool key_kept;
        Json record;  // null: none
        std::vector<std::string> log;
    };
    const Json one = Json{{"ok", 1}, {"account", {{"door", "email"}, {"masked", "a***@b.c"}}}};
    const Case cases[] = {
        {"401", Reply::json(401, Json{{"ok", false}}), false, nullptr, {"account_key_rejected"}},
        {"503", Reply::json(503, Json{{"ok", false}}), true, old_record, {"account_refresh_failed_503"}},
        {"transport failure", std::nullopt, true, old_record, {"account_refresh_failed_0"}},
        {"ok false", Reply::json(200, Json{{"ok", false}}), true, old_record, {"account_refresh_failed_200"}},
        {"ok 1", Reply::json(200, one), true, one, {}},
        {"ok 1.0", Reply::raw(200, R"({"ok":1.0,"account":{}})", "application/json"), true, old_record,
         {"account_refresh_failed_200"}},
        {"html", Reply::raw(502, "<html>bad gateway</html>"), true, old_record, {"account_refresh_failed_502"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(app.dir / "voice.log");
        app.set_key(kKey);
        lock_account(*app.account)->account_record = old_record;
        Json view_before = Json{{"step", "done"}};
        set_login_view(worker->host(), view_before);
        app.pushes = 0;
        make_worker(c.reply ? api : unreachable_api());
        if (c.reply) server.script("POST", "/v1/account", *c.reply);
        act("accountRefresh");
        ASSERT_TRUE(pump());
        EXPECT_EQ(app.stored_key(), c.key_kept ? seal(kKey) : "");
        EXPECT_EQ(app.record().value_or(nullptr), c.record);
        EXPECT_EQ(app.log_lines(), c.log);
        EXPECT_EQ(view(), view_before);
        EXPECT_GE(app.pushes, 2);  // after the action and after the reply
    }
}

TEST_F(AccountTest, SignOutWithAndWithoutAKey) {
    app.set_key(kKey);
    app.settings.account.client_id = "client-1234";
    app.settings.account.skip_welcome = true;
    lock_account(*app.account)->account_record = Json{{"ok", true}};
    set_login_view(worker->host(), Json{{"step", "done"}});
    act("accountLogout");
    // Signed out at once, whatever the service answers.
    EXPECT_EQ(app.stored_key(), "");
    EXPECT_FALSE(app.record());
    EXPECT_EQ(view(), (Json{{"step", "done"}}));
    EXPECT_EQ(app.snapshot().account.client_id, "client-1234");
    EXPECT_TRUE(app.snapshot().account.skip_welcome);
    ASSERT_TRUE(pump());
    ASSERT_EQ(requests_to("/v1/account/logout").size(), 1u);
    EXPECT_EQ(requests_to("/v1/account/logout")[0].bearer(), kKey);
    EXPECT_EQ(requests_to("/v1/account/logout")[0].json(), Json::object());
    EXPECT_FALSE(services.api().knows_device_key(kKey));
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"account_logout"});
    const Settings on_disk = std::get<Settings>(read_settings_file(app.dir / "velmora4.json"));
    EXPECT_EQ(on_disk.account.device_key, "");

    // Without a key: no call, the same local sign-out.
    lock_account(*app.account)->account_record = Json{{"ok", true}};
    act("accountLogout");
    EXPECT_TRUE(quiet());
    EXPECT_EQ(requests_to("/v1/account/logout").size(), 1u);
    EXPECT_FALSE(app.record());
    EXPECT_EQ(app.log_lines(), (std::vector<std::string>{"account_logout", "account_logout"}));
}

TEST_F(AccountTest, AFailedSignOutCallIsOnlyLogged) {
    for (const bool reachable : {true, false}) {
        std::filesystem::remove(app.dir / "voice.log");
        app.set_key(kKey);
        make_worker(reachable ? api : unreachable_api());
        server.script("POST", "/v1/account/logout", Reply::json(401, Json{{"ok", false}}));
        act("accountLogout");
        const std::string line = reachable ? "account_logout_failed_401" : "account_logout_failed_0";
        ASSERT_TRUE(pump());
        EXPECT_EQ(app.log_lines(), (std::vector<std::string>{"account_logout", line}));
        EXPECT_EQ(app.stored_key(), "");
    }
}

TEST_F(AccountTest, AStale401KeepsTheNewKeyAndAFreshOneSignsOut) {
    app.set_key(kKey);
    Reply late = Reply::json(401, Json{{"ok", false}});
    late.delay = 300ms;
    server.script("POST", "/v1/account", late);
    act("accountRefresh");
    // Meanwhile the user signs out and in again with another key.
    const std::string new_key = "dk-0b1c2d3e4f5a6978-newer";
    services.api().add_device_key(new_key);
    app.set_key(new_key);
    const Json record = Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "n***@example.com"}}}};
    lock_account(*app.account)->account_record = record;
    app.pushes = 0;
    std::optional<AccountMsg::Reply> reply = next_reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->used_key, seal(kKey));
    worker->handle(AccountMsg{*reply});
    EXPECT_EQ(app.stored_key(), seal(new_key));
    EXPECT_EQ(app.record(), record);
    EXPECT_TRUE(app.log_lines().empty());

    // A 401 for the key in use: forgotten, record gone, pages redrawn by the rejection
    // itself and after the reply.
    server.script("POST", "/v1/account", Reply::json(401, Json{{"ok", false}}));
    app.pushes = 0;
    act("accountRefresh");
    ASSERT_TRUE(pump());
    EXPECT_EQ(app.stored_key(), "");
    EXPECT_FALSE(app.record());
    EXPECT_EQ(app.pushes, 3);
    EXPECT_EQ(app.log_lines(), std::vector<std::string>{"account_key_rejected"});

    // The translation and dictation workers go through the same door.
    app.set_key(new_key);
    lock_account(*app.account)->account_record = record;
    EXPECT_FALSE(reject_device_key(worker->host(), seal(kKey)));
    EXPECT_EQ(app.record(), record);
    EXPECT_TRUE(reject_device_key(worker->host(), seal(new_key)));
    EXPECT_EQ(app.stored_key(), "");
    EXPECT_FALSE(app.record());
}

// A refresh answered after the user signed out (or out and in again) describes an
// account that is no longer the stored one: it must not come back.
TEST_F(AccountTest, AnAccountReplyMadeWithAKeyNoLongerStoredIsDropped) {
    const std::string new_key = "dk-5e6f7a8b9c0d1e2f-second";
    services.api().add_device_key(new_key);
    for (const bool signed_in_again : {false, true}) {
        SCOPED_TRACE(signed_in_again ? "signed in again" : "signed out");
        std::filesystem::remove(app.dir / "voice.log");
        services.api().add_device_key(kKey);  // the sign-out before forgot it
        app.set_key(kKey);
        lock_account(*app.account)->account_record.reset();
        Reply late = Reply::json(200, Json{{"ok", true}, {"account", {{"door", "email"}, {"masked", "a***@x.test"}}}});
        late.delay = 300ms;
        server.script("POST", "/v1/account", late);
        act("accountRefresh");
        act("accountLogout");
        if (signed_in_again) app.set_key(new_key);
        ASSERT_TRUE(pump());
        ASSERT_TRUE(pump());
        EXPECT_FALSE(app.record());
        EXPECT_EQ(app.stored_key(), signed_in_again ? seal(new_key) : "");
        EXPECT_EQ(app.log_lines(), (std::vector<std::string>{"account_logout", "account_reply_dropped_stale_key"}));
        const std::string log = vl::test::read_bytes(app.dir / "voice.log");
        for (const std::string& secret : {std::string(kKey), new_key, std::string("a***@x.test")})
            EXPECT_EQ(log.find(secret), std::string::npos) << secret;
        // The account of the key now stored is taken as before.
        if (signed_in_again) {
            act("accountRefresh");
            ASSERT_TRUE(pump());
            EXPECT_TRUE(app.record());
            act("accountLogout");
            ASSERT_TRUE(pump());
        }
    }
}

TEST_F(AccountTest, UnknownActionsAndRepliesDoNothing) {
    app.set_key(kKey);
    set_login_view(worker->host(), Json{{"step", "code"}, {"session", "s9"}});
    const int saves = app.saves;
    for (const char* name : {"accountrefresh", "AccountLogout", "loginbegin", "login", "account", "logincode", ""})
        act(name, "123456");
    worker->handle(AccountMsg{AccountMsg::Reply{"Account", ApiResponse::reply(Json{{"ok", true}}, 200), ""}});
    worker->handle(AccountMsg{AccountMsg::Reply{"", ApiResponse::reply(Json{{"ok", true}}, 200), ""}});
    EXPECT_TRUE(quiet());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(view(), (Json{{"step", "code"}, {"session", "s9"}}));
    EXPECT_EQ(app.stored_key(), seal(kKey));
    EXPECT_FALSE(app.record());
    EXPECT_EQ(app.saves, saves);
    EXPECT_EQ(app.windows_shown, 0);
}

}  // namespace
}  // namespace vl::app::test
