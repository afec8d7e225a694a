// The translation and smart-fix worker end to end: keys into a simulated program that
// copies and pastes on its own thread, requests to the stand-in, the answer pasted back
// or shown apart, the user's clipboard put back.
#include <algorithm>
#include <filesystem>

#include "vl-app/tests/fake/translate_fixture.h"

namespace vl::test {
namespace {

using fake::Reply;

Reply later(unsigned status, std::string body, std::chrono::milliseconds delay) {
    Reply r = Reply::raw(status, std::move(body), "application/json");
    r.delay = delay;
    return r;
}

Reply no_reply() {
    Reply r;
    r.fault = Reply::Fault::close_before_headers;
    return r;
}

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// --- capture

TEST_F(TranslateFixture, ReplacesTheSelectionOrTheWholeField) {
    struct Case {
        const char* name;
        std::size_t from, to;
        const char* after;
        const char* pasted;
        std::vector<std::string> shortcuts;
    };
    const Case cases[] = {
        {"selection", 6, 11, "hello [de] world", "[de] world", {"C", "V"}},
        {"nothing selected", 11, 11, "[de] hello world", "[de] hello world", {"C-", "A", "C", "V"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type_into(u"hello world", c.from, c.to);
        const auto before = app.handled().size();
        hotkey();
        ASSERT_TRUE(pump());
        EXPECT_EQ(field_text(), c.after);
        auto handled = app.handled();
        handled.erase(handled.begin(), handled.begin() + static_cast<long>(before));
        EXPECT_EQ(handled, c.shortcuts);
        EXPECT_EQ(svc->pills().back(), (PillNotice{"done", "Done", "Ctrl + Z", {}, {}, 1800}));
        EXPECT_EQ(svc->inserted().back(), c.pasted);
        EXPECT_EQ(svc->activity_bits(), 0u);
    }
    // The copy left on a clipboard that was empty is what the restore puts back.
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"request_started", "translated_en", "inserted",
                                                     "clipboard_restored", "request_started", "translated_en",
                                                     "inserted", "clipboard_restored"}));
}

TEST_F(TranslateFixture, PutsTheUsersClipboardBackAfterTheCaptureAndAfterThePaste) {
    struct Case {
        const char* name;
        bool picture;
    };
    for (const Case c : {Case{"a picture", true}, Case{"an empty clipboard", false}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        const ClipSnapshot picture{{kCfDib, std::string("\x28\0\0\0BM-pixels", 13)}};
        if (c.picture) {
            put_on_clipboard(kCfDib, picture[0].data);
        } else {
            ASSERT_TRUE(sys::clipboard().open(other_window).ok());
            ASSERT_TRUE(sys::clipboard().empty().ok());
            ASSERT_TRUE(sys::clipboard().close().ok());
        }
        type_into(u"good morning", 0, 4);
        hotkey();
        ASSERT_TRUE(worker->busy());
        if (c.picture)
            EXPECT_EQ(clipboard(), picture);
        else
            EXPECT_EQ(svc->clipboard_text(), "good");  // what the copy left
        ASSERT_TRUE(pump(false));
        EXPECT_EQ(svc->clipboard_text(), "[de] good");  // the answer, pasted
        ASSERT_TRUE(pump(true));
        EXPECT_EQ(field_text(), "[de] good morning");
        if (c.picture) {
            EXPECT_EQ(clipboard(), picture);
        } else {
            // Nothing of the user's to put back: the restore brings back what the
            // capture left, the copied text.
            EXPECT_EQ(svc->clipboard_text(), "good");
        }
        EXPECT_EQ(log_codes().back(), "clipboard_restored");
    }
}

TEST_F(TranslateFixture, RefusesTooLongBlankAndBusyCaptures) {
    const std::string unit = "яa😀 ";  // Cyrillic, Latin, an emoji outside the basic plane, a blank
    struct Case {
        const char* name;
        std::string text;
        const char* code;  // the log line after the capture
        std::string pill;
    };
    const Case cases[] = {
        {"4000 characters", repeat(unit, 1000), "request_started", "→ Deutsch"},
        {"4001 characters", repeat(unit, 1000) + "x", "too_long", en("pill.tooLong")},
        {"blanks only", " \t  \r\n ", "empty", en("pill.noText")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        const std::u16string text = win::utf16_units(c.text);
        type_into(text, 0, text.size());
        hotkey();
        EXPECT_EQ(log_codes(), (std::vector<std::string>{c.code}));
        EXPECT_EQ(last_pill_text(), c.pill);
        ASSERT_TRUE(pump());
    }
    const auto& sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["text"], repeat(unit, 1000));  // untrimmed, as copied

    // Busy: a second hotkey while the answer is on its way changes nothing.
    server.script("POST", "/v1/text/translations", later(200, R"({"text":"x"})", 300ms));
    type_into(u"one two", 0, 3);
    hotkey();
    ASSERT_TRUE(worker->busy());
    const auto pills = svc->pills().size();
    hotkey();
    EXPECT_EQ(log_codes().back(), "busy");
    EXPECT_EQ(svc->pills().size(), pills);
    ASSERT_TRUE(pump());
    EXPECT_EQ(field_text(), "x two");
}

TEST_F(TranslateFixture, WaitsForTheModifiersOnlyUpToItsLimit) {
    type_into(u"hello world", 0, 5);
    desk.key_down(0xA2);  // left Ctrl stays down
    ASSERT_TRUE(desk.settle());
    const auto t0 = std::chrono::steady_clock::now();
    hotkey();
    EXPECT_GE(std::chrono::steady_clock::now() - t0, limits.modifiers);
    ASSERT_TRUE(pump());
    desk.key_up(0xA2);
    ASSERT_TRUE(desk.settle());
    EXPECT_EQ(field_text(), "[de] hello world");
}

// --- why an answer was not pasted

TEST_F(TranslateFixture, ShowsTheAnswerApartWhenTheUserActedOrTheFocusMoved) {
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* code;
        const char* why;
    };
    const Case cases[] = {
        {"a click in the same field",
         [&] {
             desk.click(field);
             activity(1);
         },
         "inserted_elsewhere_touched_pointer", "tr.whyPointer"},
        {"a key, then a click",
         [&] {
             activity(0);
             activity(1);
         },
         "inserted_elsewhere_touched_key", "tr.whyKey"},
        {"another control", [&] { desk.focus_within(other_field); }, "inserted_elsewhere_control", "tr.whyControl"},
        {"another window", [&] { desk.focus(other_window_field); }, "inserted_elsewhere_window", "tr.whyWindow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.focus(field);
        server.script("POST", "/v1/text/proofread",
                      later(200, R"({"text":"Hello, world."})", 200ms));
        type_into(u"hello world", 0, 11);
        hotkey(true);
        ASSERT_TRUE(worker->busy());
        c.act();
        ASSERT_TRUE(desk.settle());
        ASSERT_TRUE(pump());
        EXPECT_EQ(field_text(), "hello world");
        EXPECT_EQ(log_codes().back(), c.code);
        const std::string why = en(c.why);
        ASSERT_FALSE(svc->results().empty());
        const ShownResult r = svc->results().back();
        EXPECT_EQ(r.title, "Smart fix");
        EXPECT_EQ(r.lead, why + ", the result was not inserted. Copy it:");
        EXPECT_EQ(r.text, "Hello, world.");
        EXPECT_EQ(svc->pills().back(), (PillNotice{"paused", why, {}, {}, {}, 4000}));
    }
}

// --- the service's answers

TEST_F(TranslateFixture, ActsOnEveryStatus) {
    struct Case {
        const char* name;
        Reply reply;
        std::vector<std::string> codes;  // after "request_started"
        PillNotice pill;
    };
    const std::string x = en("tr.msgX");
    const Case cases[] = {
        {"no reply", no_reply(), {}, {"error", en("tr.msg0"), {}, {}, {}, 5000}},
        {"429", Reply::json(429, Json::object()), {"error_429"}, {"error", en("tr.msg429"), {}, {}, {}, 5000}},
        {"400", Reply::json(400, Json::object()), {"error_400"}, {"error", en("tr.msg413"), {}, {}, {}, 5000}},
        {"413", Reply::json(413, Json::object()), {"error_413"}, {"error", en("tr.msg413"), {}, {}, {}, 5000}},
        {"200 empty", Reply::json(200, Json{{"text", " \n"}}), {"error_empty_answer"},
         {"error", en("tr.msg502"), {}, {}, {}, 5000}},
        {"502", Reply::raw(502, "<html>bad gateway</html>"), {"error_502"}, {"error", en("tr.msg502"), {}, {}, {}, 5000}},
        {"504", Reply::json(504, Json::object()), {"error_504"}, {"error", en("tr.msg502"), {}, {}, {}, 5000}},
        {"418", Reply::json(418, Json::object()), {"error_418"}, {"error", fill_text(x, "418"), {}, {}, {}, 5000}},
        {"source language in capitals", Reply::json(200, Json{{"text", "Hallo"}, {"source_language", "DE"}}),
         {"translated", "inserted", "clipboard_restored"}, {"done", "Done", "Ctrl + Z", {}, {}, 1800}},
        {"source language with a region", Reply::json(200, Json{{"text", "Hallo"}, {"source_language", "de-AT"}}),
         {"translated_de-", "same_language"}, {"paused", "Already in Deutsch", {}, {}, {}, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        server.script("POST", "/v1/text/translations", c.reply);
        type_into(u"hello", 0, 5);
        hotkey();
        ASSERT_TRUE(pump());
        std::vector<std::string> codes = log_codes();
        ASSERT_FALSE(codes.empty());
        EXPECT_EQ(codes.front(), "request_started");
        codes.erase(codes.begin());
        if (c.codes.empty()) {
            ASSERT_EQ(codes.size(), 1u);
            EXPECT_TRUE(codes[0] == "error_network" || codes[0] == "error_network_timeout") << codes[0];
        } else {
            EXPECT_EQ(codes, c.codes);
        }
        EXPECT_EQ(svc->pills().back(), c.pill);
        EXPECT_EQ(svc->activity_bits(), 0u);
    }
}

TEST_F(TranslateFixture, NothingToDoAnswersPasteNothing) {
    struct Case {
        const char* name;
        bool smart_fix;
        std::string target;
        std::vector<std::string> codes;
        PillNotice pill;
    };
    server.route("POST", "/v1/text/proofread",
                 [](const fake::Request&) { return Reply::json(200, Json{{"text", "\r\n  hello world \t"}}); });
    const Case cases[] = {
        {"smart fix differing only in blanks", true, "de", {"request_started", "proofread", "proof_nothing_to_fix"},
         {"done", en("pill.proofSame"), {}, {}, {}, 2600}},
        {"translation into the source language", false, "en",
         {"request_started", "translated_en", "same_language"}, {"paused", "Already in English", {}, {}, {}, 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        Settings s = svc->settings_snapshot();
        s.translate.target = c.target;
        svc->set_settings(s);
        type_into(u"hello world", 0, 11);
        hotkey(c.smart_fix);
        ASSERT_TRUE(pump());
        EXPECT_EQ(field_text(), "hello world");
        EXPECT_EQ(log_codes(), c.codes);
        EXPECT_EQ(svc->pills().back(), c.pill);
    }
}

// A 401 signs out only when the key it was sent with is still the stored one.
TEST_F(TranslateFixture, Rejected401SignsOutOnlyWhenTheKeyWasCleared) {
    struct Case {
        const char* name;
        bool key_replaced_meanwhile;
        std::vector<std::string> codes;
        PillNotice pill;
    };
    const Case cases[] = {
        {"the same key", false, {"request_started", "error_401", "account_key_rejected"},
         {"error", en("pill.unlinked"), {}, "Sign in", "signin", 7000}},
        {"a new key meanwhile", true, {"request_started", "error_401"},
         {"error", fill_text(en("tr.msgX"), "401"), {}, {}, {}, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        Settings s = svc->settings_snapshot();
        s.account.device_key = stored_key;
        svc->set_settings(s);
        server.script("POST", "/v1/text/translations",
                      later(401, R"({"error":{"code":"invalid_key"}})", 100ms));
        type_into(u"hello", 0, 5);
        hotkey();
        const std::string newer = protect_device_key("dk-newer").value();
        if (c.key_replaced_meanwhile) {
            s.account.device_key = newer;
            svc->set_settings(s);
        }
        ASSERT_TRUE(pump());
        EXPECT_EQ(log_codes(), c.codes);
        EXPECT_EQ(svc->pills().back(), c.pill);
        EXPECT_EQ(svc->settings_snapshot().account.device_key, c.key_replaced_meanwhile ? newer : "");
    }
    // Signed out: the next hotkey asks to sign in.
    Settings s = svc->settings_snapshot();
    s.account.device_key.clear();
    svc->set_settings(s);
    hotkey();
    EXPECT_EQ(log_codes().back(), "no_credentials");
    EXPECT_EQ(svc->pills().back(), (PillNotice{"paused", en("pill.signInTranslate"), {}, "Sign in", "signin", 7000}));
    EXPECT_FALSE(worker->busy());
}

// --- the clipboard afterwards

TEST_F(TranslateFixture, RestoresTheClipboardOnceAndLeavesANewCopyAlone) {
    const ClipSnapshot picture{{kCfDib, "pixels"}};
    // A copy of the user's own within the delay stays.
    put_on_clipboard(kCfDib, "pixels");
    worker->paste_via_clipboard("answer");
    ASSERT_TRUE(svc->set_clipboard_text("mine"));
    ASSERT_TRUE(pump());
    EXPECT_EQ(svc->clipboard_text(), "mine");
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"clipboard_kept"}));

    // Two pastes in a row put back the clipboard from before the first, once.
    std::filesystem::remove(dir / "translate.log");
    put_on_clipboard(kCfDib, "pixels");
    worker->paste_via_clipboard("first");
    worker->paste_via_clipboard("second\r\nline");
    EXPECT_EQ(svc->clipboard_text(), "second\r\nline");
    ASSERT_TRUE(pump());
    std::this_thread::sleep_for(limits.restore + 100ms);  // the first paste's tick comes too, and is dropped
    TranslateMsg msg;
    while (rx.recv_for(msg, 5ms) == RecvStatus::item) worker->handle(std::move(msg));
    EXPECT_EQ(clipboard(), picture);
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"clipboard_restored"}));
}

TEST_F(TranslateFixture, TranslateLogMovesAsideOnlyPastItsCap) {
    const auto log = dir / "translate.log";
    const auto old = dir / "translate.log.1";
    for (const std::uint64_t size : {kTranslateLogCap, kTranslateLogCap + 1}) {
        SCOPED_TRACE(size);
        std::filesystem::remove(old);
        write_bytes(log, std::string(size, 'x'));
        translate_log(dir.path(), "busy");
        const bool moved = size > kTranslateLogCap;
        EXPECT_EQ(std::filesystem::exists(old), moved);
        EXPECT_EQ(std::filesystem::file_size(log), moved ? 26u : size + 26u);  // "YYYY-MM-DD HH:MM:SS busy\r\n"
        if (moved) {
            EXPECT_EQ(std::filesystem::file_size(old), size);
        }
    }
}

// A program slow to answer the first copy: it lands while the worker already copies the
// whole field. What is pasted must replace what was taken, so no text around the
// selection goes missing.
TEST_F(TranslateFixture, ALateFirstCopyNeverCostsTheTextAroundTheSelection) {
    struct Case {
        const char* name;
        std::chrono::milliseconds first_copy;
    };
    const Case cases[] = {
        {"lands after the second copy was sent", limits.copy + limits.select_pause + 40ms},
        {"lands just before Ctrl+A", limits.copy + 2ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second copy takes a moment of its own after the late one.
        app.script_delays('C', {c.first_copy, 12ms});
        type_into(u"keep this world", 10, 15);
        hotkey();
        ASSERT_TRUE(pump());
        const std::string after = field_text();
        EXPECT_NE(after.find("keep this"), std::string::npos) << after;
        EXPECT_TRUE(after == "keep this [de] world" || after == "[de] keep this world") << after;
    }
}

// A program that needs 700 ms for every Ctrl+C answers the capture's copy only after the
// capture gave up on it and put the user's clipboard back: the late copy is undone too,
// and no Ctrl+A is sent to a program that is not taking keys.
TEST_F(TranslateFixture, ASlowProgramsLateCopiesDoNotStayOnTheClipboard) {
    ASSERT_TRUE(svc->set_clipboard_text("my notes"));
    app.set_delay('C', 700ms);
    type_into(u"keep this world", 10, 15);
    hotkey();
    ASSERT_TRUE(pump());
    EXPECT_EQ(app.handled(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(svc->clipboard_text(), "my notes");
    EXPECT_EQ(field_text(), "keep this world");
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"empty", "late_copy_restored"}));
    EXPECT_EQ(last_pill_text(), en("pill.noText"));
    EXPECT_TRUE(server.requests().empty());
}

// Nothing selected: the copy that cannot land is not waited for, the answer is pasted as
// soon as it comes, and the user's own copy a second after the hotkey stays, as do the
// keys typed after it.
TEST_F(TranslateFixture, NothingSelectedPastesAtOnceAndLeavesTheUsersNewerCopy) {
    limits.late_copies = 2000ms;  // a busy program's copies are waited for past the user's
    worker = std::make_unique<TranslateWorker>(*svc, client, *tx, limits);
    ASSERT_TRUE(svc->set_clipboard_text("USER CLIPBOARD"));
    type_into(u"hello world", 11, 11);
    const auto t0 = sys::os().now();
    std::thread user([&] {
        while (sys::os().now() - t0 < 1s) std::this_thread::sleep_for(2ms);
        auto& cb = sys::clipboard();  // a copy in another program
        if (cb.open(other_window).ok()) {
            (void)cb.empty();
            (void)cb.set_data(sys::kCfUnicodeText, std::string("m\0y\0 \0c\0o\0p\0y\0\0\0", 16));
            (void)cb.close();
        }
        desk.type(" more");
        (void)desk.settle();
        (void)tx->send(TranslateMsg{TranslateMsg::Activity{0}});
    });
    hotkey();
    const bool answered = pump(false);
    desk.advance(1000ms);  // the user acts a second after the hotkey
    user.join();
    ASSERT_TRUE(answered);
    ASSERT_TRUE(pump());
    EXPECT_EQ(field_text(), "[de] hello world more");
    EXPECT_EQ(svc->clipboard_text(), "my copy");
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"request_started", "translated_en", "inserted", "clipboard_kept"}));
}

// A part selected in a program that answers Ctrl+C after 350 ms: its copy is the
// selection, so the field around it stays and no Ctrl+A is sent.
TEST_F(TranslateFixture, ALateCopyOfTheSelectionIsTakenWithoutSelectingAll) {
    ASSERT_TRUE(svc->set_clipboard_text("my notes"));
    app.script_delays('C', {350ms});
    type_into(u"keep this world", 10, 15);
    hotkey();
    ASSERT_TRUE(pump());
    EXPECT_EQ(field_text(), "keep this [de] world");
    EXPECT_EQ(app.handled(), (std::vector<std::string>{"C", "V"}));
    EXPECT_EQ(svc->inserted(), (std::vector<std::string>{"[de] world"}));
    EXPECT_EQ(svc->clipboard_text(), "my notes");
}

// A program slower with Ctrl+V than the restore delay: the user's clipboard goes back
// only once it has pasted, and "Done" waits for that too; one that stays busy past the
// limit keeps the answer on the clipboard and is told so. The program's time runs on the
// desktop's clock, moved on here.
TEST_F(TranslateFixture, ARestoreWaitsForAProgramSlowToPaste) {
    struct Case {
        const char* name;
        std::chrono::milliseconds paste;
        std::chrono::milliseconds then;  // the clock moved on by this, after the restore delay
        std::vector<std::string> codes;  // after "request_started", "translated_en", "inserted"
        std::string clipboard;
        std::string pill;
    };
    const Case cases[] = {
        {"pastes after 1.6 s", 1600ms, 1600ms, {"clipboard_restored"}, "my notes", "Done"},
        {"busy past the limit", limits.paste_limit + 1000ms, limits.paste_limit, {"clipboard_left_busy"},
         "[de] world", en("pill.answerOnClipboard")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        ASSERT_TRUE(svc->set_clipboard_text("my notes"));
        app.script_delays('V', {c.paste});
        type_into(u"hello world", 6, 11);
        const auto pills = svc->pills().size();
        hotkey();
        TranslateMsg msg;
        while (worker->busy())
            if (rx.recv_for(msg, 5ms) == RecvStatus::item) worker->handle(std::move(msg));
        ASSERT_TRUE(worker->restore_pending());
        // Past the restore delay, the program still busy.
        for (const auto step : {limits.restore + 100ms, limits.busy_retry + 10ms}) {
            desk.advance(step);
            const auto until = std::chrono::steady_clock::now() + 80ms;
            while (std::chrono::steady_clock::now() < until)
                if (rx.recv_for(msg, 5ms) == RecvStatus::item) worker->handle(std::move(msg));
            EXPECT_EQ(svc->clipboard_text(), "[de] world");
        }
        EXPECT_EQ(svc->pills().size(), pills + 1);  // still "→ Deutsch": nothing is done yet
        desk.advance(c.then);
        const auto until = std::chrono::steady_clock::now() + 10s;
        while (worker->restore_pending() && std::chrono::steady_clock::now() < until)
            if (rx.recv_for(msg, 5ms) == RecvStatus::item) worker->handle(std::move(msg));
        desk.advance(c.paste);  // a program still busy pastes now
        ASSERT_TRUE(pump());
        EXPECT_EQ(field_text(), "hello [de] world");
        std::vector<std::string> codes{"request_started", "translated_en", "inserted"};
        codes.insert(codes.end(), c.codes.begin(), c.codes.end());
        EXPECT_EQ(log_codes(), codes);
        EXPECT_EQ(svc->clipboard_text(), c.clipboard);
        EXPECT_EQ(last_pill_text(), c.pill);
        const auto shown = svc->pills();
        EXPECT_EQ(std::count_if(shown.begin() + static_cast<long>(pills), shown.end(),
                                [](const PillNotice& n) { return n.text == "Done"; }),
                  c.pill == "Done" ? 1 : 0);
    }
}

// Answers holding characters the text did not have that paste unseen, or cut the paste
// short, are refused and the user's clipboard stays; tabs and line breaks are text.
TEST_F(TranslateFixture, AnswersWithHiddenCharactersAreRefused) {
    struct Case {
        const char* name;
        std::string answer;
        const char* code;  // empty: pasted
        std::string field = "hello";
    };
    const Case cases[] = {
        {"U+0000", std::string("[de] hel\0lo", 11), "refused_control"},
        {"U+202E", "\u202Eolleh", "refused_direction"},
        {"a tab and a line break", "[de]\thel\nlo", "", "[de]\thel\r\nlo"},
        {"the joiners and marks of Hindi and Urdu", "\u0915\u094D\u200D\u0937 \u200F\u0627\u200C\u06CC", "",
         "\u0915\u094D\u200D\u0937 \u200F\u0627\u200C\u06CC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "translate.log");
        ASSERT_TRUE(svc->set_clipboard_text("my notes"));
        server.script("POST", "/v1/text/translations", Reply::json(200, Json{{"text", c.answer}}));
        type_into(u"hello", 0, 5);
        hotkey();
        ASSERT_TRUE(pump());
        EXPECT_EQ(svc->clipboard_text(), "my notes");
        EXPECT_EQ(field_text(), c.field);
        if (*c.code) {
            EXPECT_EQ(log_codes(), (std::vector<std::string>{"request_started", "translated", c.code}));
            EXPECT_EQ(svc->pills().back(), (PillNotice{"error", en("pill.answerRefused"), {}, {}, {}, 5000}));
        } else {
            EXPECT_EQ(last_pill_text(), "Done");
        }
    }
}

// While a dictation types into the field, the hotkey touches nothing and says why.
TEST_F(TranslateFixture, RefusesWhileADictationIsLive) {
    type_into(u"dictated words", 14, 14);
    svc->set_dictation_live(true);
    hotkey();
    svc->set_dictation_live(false);
    EXPECT_FALSE(worker->busy());
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"dictation_live"}));
    EXPECT_EQ(svc->pills().back(), (PillNotice{"paused", en("pill.dictationLive"), {}, {}, {}, 4000}));
    ASSERT_TRUE(app.idle());
    EXPECT_TRUE(app.handled().empty());
    EXPECT_TRUE(server.requests().empty());
}

// Another program holds the clipboard open a while: a snapshot that could not be taken is
// not an empty clipboard. At the hotkey nothing is copied; at the answer nothing is
// pasted, and the answer waits in the result window.
TEST_F(TranslateFixture, ABusyClipboardIsNeitherCopiedOverNorPastedFrom) {
    ASSERT_TRUE(svc->set_clipboard_text("my notes"));
    type_into(u"hello world", 0, 5);
    desk.hold_clipboard(300ms);
    hotkey();
    EXPECT_FALSE(worker->busy());
    EXPECT_EQ(log_codes(), std::vector<std::string>{"clipboard_busy"});
    EXPECT_EQ(last_pill_text(), en("pill.clipboardBusy"));
    EXPECT_EQ(svc->pills().back().kind, "error");
    ASSERT_TRUE(app.idle());
    EXPECT_TRUE(app.handled().empty());
    EXPECT_TRUE(server.requests().empty());
    std::this_thread::sleep_for(320ms);  // the other program lets go
    EXPECT_EQ(svc->clipboard_text(), "my notes");

    // Free at the hotkey, held when the answer arrives.
    std::filesystem::remove(dir / "translate.log");
    server.script("POST", "/v1/text/translations", later(200, R"({"text":"bonjour"})", 300ms));
    hotkey();
    ASSERT_TRUE(worker->busy());
    desk.hold_clipboard(700ms);
    ASSERT_TRUE(pump());
    EXPECT_EQ(field_text(), "hello world");
    EXPECT_EQ(app.handled(), (std::vector<std::string>{"C"}));
    EXPECT_EQ(log_codes(), (std::vector<std::string>{"request_started", "translated", "clipboard_busy"}));
    ASSERT_EQ(svc->results().size(), 1u);
    EXPECT_EQ(svc->results()[0].text, "bonjour");
    EXPECT_EQ(last_pill_text(), en("pill.clipboardBusy"));
    std::this_thread::sleep_for(720ms);
    EXPECT_EQ(svc->clipboard_text(), "my notes");
    // Nothing typed reaches the log.
    const std::string text = read_bytes(dir / "translate.log");
    for (const char* typed : {"hello", "bonjour", "my notes"}) EXPECT_EQ(text.find(typed), std::string::npos) << typed;
}

// Neither the key nor its stored form reaches the log.
TEST_F(TranslateFixture, TheKeyStaysOutOfTheLog) {
    server.script("POST", "/v1/text/translations", Reply::json(401, Json::object()));
    type_into(u"hello", 0, 5);
    hotkey();
    ASSERT_TRUE(pump());
    type_into(u"hello", 0, 5);
    Settings s = svc->settings_snapshot();
    s.account.device_key = stored_key;
    svc->set_settings(s);
    hotkey();
    ASSERT_TRUE(pump());
    EXPECT_EQ(server.requests().back().bearer(), kDeviceKey);
    const std::string text = read_bytes(dir / "translate.log");
    EXPECT_EQ(text.find(kDeviceKey), std::string::npos);
    EXPECT_EQ(text.find(stored_key.substr(6)), std::string::npos);
}

}  // namespace
}  // namespace vl::test
