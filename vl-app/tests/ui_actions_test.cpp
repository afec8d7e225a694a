// The pages' "action" messages on an App of the simulated shell: hotkey changes and
// resets with the outcome the pages show, the names handed to the account worker, tray
// pinning, the program picker on its own thread, key capture, the settings window, the
// personal dictionary and the files and addresses opened.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vl-app/src/settings_file.h"
#include "vl-app/src/tray.h"
#include "vl-app/src/ui/actions.h"
#include "vl-app/tests/app_fixture.h"
#include "vl-app/tests/ui_fixture.h"
#include "vl-core/src/keymap.h"
#include "vl-win/src/runtime_ops.h"

namespace vl::test {
namespace {

namespace fs = std::filesystem;
using Keys = std::map<std::string, std::string>;

struct Actions : UiApp {
    void act(std::string_view name, std::string_view value = {}) { app::run_ui_action(*app, name, value); }
    // The log's lines after the runtime's own start line.
    std::vector<std::string> codes() const {
        std::vector<std::string> out = win::testing::log_codes(home.path() / "correction.log");
        std::erase_if(out, [](const std::string& code) { return code.starts_with("dicts_loaded_"); });
        return out;
    }
    Json key_check() {
        std::lock_guard lock(app->key_check_lock);
        return app->key_check ? Json(*app->key_check) : Json(nullptr);
    }
    void set_key_check(app::KeyCheck check) {
        std::lock_guard lock(app->key_check_lock);
        app->key_check = std::move(check);
    }
    // The stored keymap as it is read back, so a test names only the bindings it moves.
    void set_keys(const Keys& changes) {
        std::lock_guard lock(app->settings_lock);
        for (const auto& [action, binding] : changes) app->settings.keys[action] = binding;
        app->settings.keys = keymap_to_settings(keymap_from_settings(app->settings.keys));
    }
    Keys keys() { return app->settings_copy().keys; }
    std::optional<Keys> saved_keys() {
        if (!fs::exists(home.path() / "velmora4.json")) return std::nullopt;
        return load_settings(home.path(), app->services.settings).settings.keys;
    }
    // With the tray up, the keys moved by `start` and `previous` as the last outcome: runs
    // one action and tells the keys before it and whether the tray menu was rebuilt.
    struct Run {
        Keys before;
        bool tray_rebuilt = false;
    };
    Run run_on(const Keys& start, const Json& previous, std::string_view name, std::string_view value) {
        build_tray();
        set_keys(start);
        Run r{keys()};
        set_key_check(previous.get<app::KeyCheck>());
        const void* menu = tray_menu();
        act(name, value);
        r.tray_rebuilt = tray_menu() != menu;
        return r;
    }
};

// The keys of `base` with `changes` applied.
Keys with(Keys base, const Keys& changes) {
    for (const auto& [k, v] : changes) base[k] = v;
    return base;
}

Keys default_keys() { return keymap_to_settings(default_keymap()); }

std::string label(std::string_view binding) { return binding_display_text(*parse_binding(binding), "ru"); }

// Every "keySet" past its first step replaces the outcome and logs one line; only an
// accepted one changes the keys, writes the file, re-arms the hook and rebuilds the tray.
TEST(UiActions, KeySet) {
    const Json previous = Json{{"action", "dictate"}, {"binding", "F8"}, {"label", "F8"}};
    struct Case {
        const char* name;
        Keys start;        // bindings moved before the request
        std::string value;
        std::string log;   // the one line written
        Json check;        // the outcome afterwards (`previous` when it stays)
        Keys changed;      // bindings that differ from `start` afterwards
    } cases[] = {
        {"free binding, written canonically", {}, R"({"action":"note","binding":"alt+ctrl+n","swap":false})", "key_set",
         {{"action", "note"}, {"binding", "Ctrl+Alt+N"}, {"label", "Ctrl + Alt + N"}}, {{"note", "Ctrl+Alt+N"}}},
        {"taken", {{"translate", "Ctrl+Alt+N"}}, R"({"action":"note","binding":"Ctrl+Alt+N","swap":false})",
         "key_rejected_taken",
         {{"action", "note"}, {"binding", "Ctrl+Alt+N"}, {"label", "Ctrl + Alt + N"}, {"other", "translate"},
          {"problem", "taken"}, {"what", "typing"}},
         {}},
        {"taken, swap not a boolean", {{"translate", "Ctrl+Alt+N"}},
         R"({"action":"note","binding":"Ctrl+Alt+N","swap":"true"})", "key_rejected_taken",
         {{"action", "note"}, {"binding", "Ctrl+Alt+N"}, {"label", "Ctrl + Alt + N"}, {"other", "translate"},
          {"problem", "taken"}, {"what", "typing"}},
         {}},
        {"swap: the holder takes the former binding", {{"translate", "Ctrl+Alt+N"}},
         R"({"action":"note","binding":"Ctrl+Alt+N","swap":true})", "key_swapped",
         {{"action", "note"}, {"binding", "Ctrl+Alt+N"}, {"label", "Ctrl + Alt + N"}},
         {{"note", "Ctrl+Alt+N"}, {"translate", "Ctrl+CapsLock"}}},
        {"swap on a free binding", {}, R"({"action":"note","binding":"Ctrl+Alt+M","swap":true})", "key_swapped",
         {{"action", "note"}, {"binding", "Ctrl+Alt+M"}, {"label", "Ctrl + Alt + M"}}, {{"note", "Ctrl+Alt+M"}}},
        // Dictation cannot hold a binding with a modifier, so it cannot swap one away: the
        // first answer says so (no swap to offer), and a swap asked anyway changes nothing.
        {"held by one that cannot swap", {}, R"({"action":"note","binding":"CapsLock","swap":false})",
         "key_rejected_noswap",
         {{"action", "note"}, {"binding", "CapsLock"}, {"label", label("CapsLock")}, {"other", "dictate"},
          {"problem", "noswap"}, {"what", "typing"}},
         {}},
        {"swap the holder refuses", {}, R"({"action":"note","binding":"CapsLock","swap":true})", "key_rejected_noswap",
         {{"action", "note"}, {"binding", "CapsLock"}, {"label", label("CapsLock")}, {"other", "dictate"},
          {"problem", "noswap"}, {"what", "typing"}},
         {}},
        {"system shortcut", {}, R"({"action":"translate","binding":"Ctrl+C"})", "key_rejected_system",
         {{"action", "translate"}, {"binding", "Ctrl+C"}, {"label", "Ctrl + C"}, {"other", ""}, {"problem", "system"},
          {"what", "copy"}},
         {}},
        {"types a letter", {}, R"({"action":"translate","binding":"Shift+A"})", "key_rejected_letter",
         {{"action", "translate"}, {"binding", "Shift+A"}, {"label", "Shift + A"}, {"other", ""},
          {"problem", "letter"}, {"what", "typing"}},
         {}},
        {"dictation needs one key", {}, R"({"action":"dictate","binding":"Ctrl+F9"})", "key_rejected_single",
         {{"action", "dictate"}, {"binding", "Ctrl+F9"}, {"label", "Ctrl + F9"}, {"other", ""},
          {"problem", "single"}, {"what", "typing"}},
         {}},
        {"unknown key name", {}, R"({"action":"note","binding":"Ctrl+Blorp"})", "key_rejected_unknown",
         {{"action", "note"}, {"binding", "Ctrl+Blorp"}, {"label", "Ctrl+Blorp"}, {"other", ""},
          {"problem", "unknown"}, {"what", ""}},
         {}},
        {"no binding", {}, R"({"action":"note"})", "key_rejected_unknown",
         {{"action", "note"}, {"binding", ""}, {"label", ""}, {"other", ""}, {"problem", "unknown"}, {"what", ""}},
         {}},
        {"binding not a text", {}, R"({"action":"note","binding":7})", "key_rejected_unknown",
         {{"action", "note"}, {"binding", ""}, {"label", ""}, {"other", ""}, {"problem", "unknown"}, {"what", ""}},
         {}},
        {"no such action", {}, R"({"action":"dictation","binding":"F9"})", "key_bad_request", previous, {}},
        {"action in another case", {}, R"({"action":"Note","binding":"F9"})", "key_bad_request", previous, {}},
        {"action not a text", {}, R"({"action":1,"binding":"F9"})", "key_bad_request", previous, {}},
        {"not an object", {}, R"(["note","F9"])", "key_bad_request", previous, {}},
        {"not JSON", {}, "{action:note", "key_bad_request", previous, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        const auto run = u.run_on(c.start, previous, "keySet", c.value);
        EXPECT_EQ(u.codes(), std::vector<std::string>{c.log});
        EXPECT_EQ(u.key_check(), c.check);
        EXPECT_EQ(u.keys(), with(run.before, c.changed));
        const bool accepted = !c.changed.empty();
        EXPECT_EQ(u.saved_keys(), accepted ? std::optional(u.keys()) : std::nullopt);
        EXPECT_EQ(u.take_calls(), accepted ? std::vector<std::string>{"hotkeys"} : std::vector<std::string>{});
        EXPECT_EQ(run.tray_rebuilt, accepted);
        if (accepted) {
            std::shared_lock lock(u.runtime->hotkeys_lock);
            EXPECT_EQ(u.runtime->hotkeys, hotkeys_from_settings(u.app->settings_copy()));
        }
    }
}

// A reset puts the action on its default; whoever held that default takes the action's
// binding, and when it cannot, the reset is refused like a taken key.
TEST(UiActions, KeyResets) {
    const Json previous = Json{{"action", "dictate"}, {"binding", "F8"}, {"label", "F8"}};
    struct Case {
        const char* name;
        Keys start;
        const char* action;
        const char* value;
        std::string log;
        Json check;  // afterwards: null once reset, `previous` when the request is unusable
        Keys after;  // the whole keymap afterwards
    } cases[] = {
        {"one action", {{"note", "Ctrl+F9"}}, "keyReset", "note", "key_reset", nullptr, default_keys()},
        {"onto a binding another holds", {{"note", "Ctrl+F9"}, {"translate", "Ctrl+CapsLock"}}, "keyReset", "note",
         "key_reset", nullptr, with(default_keys(), {{"translate", "Ctrl+F9"}})},
        {"the holder cannot take the former binding", {{"dictate", "Pause"}, {"fix_word", "Ctrl+F11"}}, "keyReset",
         "fix_word", "key_rejected_noswap",
         {{"action", "fix_word"}, {"binding", "Pause"}, {"label", label("Pause")}, {"other", "dictate"},
          {"problem", "noswap"}, {"what", "typing"}},
         with(default_keys(), {{"dictate", "Pause"}, {"fix_word", "Ctrl+F11"}})},
        {"no such action", {{"note", "Ctrl+F9"}}, "keyReset", "dictation", "key_bad_request", previous,
         with(default_keys(), {{"note", "Ctrl+F9"}})},
        {"every action", {{"dictate", "Pause"}, {"fix_word", "Ctrl+F11"}, {"note", "Ctrl+F9"}}, "keyResetAll", "",
         "keys_reset_all", nullptr, default_keys()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        const auto run = u.run_on(c.start, previous, c.action, c.value);
        EXPECT_EQ(u.codes(), std::vector<std::string>{c.log});
        EXPECT_EQ(u.key_check(), c.check);
        EXPECT_EQ(u.keys(), c.after);
        const bool changed = c.check.is_null();
        EXPECT_EQ(u.saved_keys(), changed ? std::optional(c.after) : std::nullopt);
        EXPECT_EQ(u.take_calls(), changed ? std::vector<std::string>{"hotkeys"} : std::vector<std::string>{});
        EXPECT_EQ(run.tray_rebuilt, changed);
    }
}

TEST(UiActions, KeyDismissForgetsTheOutcome) {
    Actions u;
    u.set_key_check({{"action", "note"}, {"binding", "Ctrl+Alt+N"}, {"label", "Ctrl + Alt + N"}});
    u.act("keyDismiss");
    EXPECT_TRUE(u.key_check().is_null());
    EXPECT_TRUE(u.codes().empty());
}

// Names compare whole and case-sensitively; of the rest, only the two prefixes go to the
// account worker, and the unknown name itself never reaches the log.
TEST(UiActions, ForwardedAndUnknownNames) {
    struct Case {
        const char* name;
        bool forwarded;
    } cases[] = {
        {"login", true},          {"loginEmail", true}, {"loginCode", true}, {"account", true},
        {"accountRefresh", true}, {"log", false},       {"acc", false},      {"Login", false},
        {"openTerms", false},     {"openPrivacy", false}, {"keyset", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        auto [tx, rx] = make_channel<app::AccountMsg>();
        u.app->account_tx = std::move(tx);
        u.act(c.name, "v 1");
        app::AccountMsg msg;
        const RecvStatus got = rx.try_recv(msg);
        ASSERT_EQ(got == RecvStatus::item, c.forwarded);
        if (c.forwarded) {
            const auto* action = std::get_if<app::AccountMsg::Action>(&msg.value);
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->name, c.name);
            EXPECT_EQ(action->arg, "v 1");
            EXPECT_TRUE(u.codes().empty());
        } else {
            EXPECT_EQ(u.codes(), std::vector<std::string>{"ui_unknown_action"});
        }
        EXPECT_TRUE(u.take_calls().empty());
    }
}

// A worker that has ended, or an update worker never started, drops the request unseen.
TEST(UiActions, WorkerRequestsAndEndedWorkers) {
    Actions u;
    auto [update_tx, update_rx] = make_channel<bool>();
    u.app->update_tx = std::move(update_tx);
    u.act("updateGo");
    u.act("updateCheck");
    bool request = false;
    ASSERT_EQ(update_rx.try_recv(request), RecvStatus::item);
    EXPECT_TRUE(request);
    ASSERT_EQ(update_rx.try_recv(request), RecvStatus::item);
    EXPECT_FALSE(request);

    update_rx.reset();
    auto [account_tx, account_rx] = make_channel<app::AccountMsg>();
    u.app->account_tx = std::move(account_tx);
    account_rx.reset();
    u.act("updateGo");
    u.act("loginEmail", "user@example.com");
    u.app->update_tx = Sender<bool>();
    u.act("updateCheck");
    EXPECT_TRUE(u.codes().empty());
}

TEST(UiActions, TrayPin) {
    struct Case {
        const char* name;
        std::optional<std::string> exe;
        std::string pin_error;     // what pinning answers
        bool view;                 // a sign-in view is held
        std::string log;
        bool fallback;             // the taskbar page opens and the view is marked
    } cases[] = {
        {"pinned", "C:\\Velmora\\velmora.exe", "", true, "tray_pin_shown", false},
        {"no executable path", std::nullopt, "", true, "tray_pin_failed_no_exe", true},
        {"no entry yet", "C:\\Velmora\\velmora.exe", "no_entry", true, "tray_pin_failed_no_entry", true},
        {"failing without a view", "C:\\Velmora\\velmora.exe", "write_5", false, "tray_pin_failed_write_5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        std::vector<std::string> pinned;
        u.app->services.exe_path = [&] { return c.exe; };
        u.app->services.pin_tray_icon = [&](std::string_view exe) {
            pinned.emplace_back(exe);
            return c.pin_error;
        };
        if (c.view) app::lock_account(*u.app->account)->login_view = Json{{"step", "done"}};

        u.act("trayPin");

        EXPECT_EQ(pinned, c.exe ? std::vector<std::string>{*c.exe} : std::vector<std::string>{});
        EXPECT_EQ(u.codes(), std::vector<std::string>{c.log});
        EXPECT_EQ(u.take_calls(),
                  c.fallback ? std::vector<std::string>{"open ms-settings:taskbar"} : std::vector<std::string>{});
        const std::optional<Json> view = app::lock_account(*u.app->account)->login_view;
        if (!c.view) {
            EXPECT_FALSE(view);
        } else if (c.fallback) {
            EXPECT_EQ(*view, (Json{{"pinFailed", 1}, {"step", "done"}}));
        } else {
            EXPECT_EQ(*view, (Json{{"step", "done"}}));
        }
    }
}

// The dialog runs on a thread of its own, owned by the settings window when it is open;
// only a chosen program changes the skip list and redraws the pages.
TEST(UiActions, SkipListPicker) {
    struct Case {
        const char* name;
        bool settings_open;
        std::string value;
        win::PickedApplication answer;
        std::string title, kind;  // what the dialog is shown with
        std::vector<std::string> log;
        std::optional<std::string> added;
    } cases[] = {
        {"chosen", true, R"({"title":"Pick a program","kind":"Programs"})", {"Far.EXE", ""}, "Pick a program",
         "Programs", {}, "far.exe"},
        {"chosen without an owner", false, R"({"title":7})", {"notepad++.exe", ""}, "", "", {}, "notepad++.exe"},
        {"cancelled", true, R"({"title":"T","kind":"K"})", {std::nullopt, ""}, "T", "K", {}, std::nullopt},
        {"not JSON", true, "picker", {std::nullopt, ""}, "", "", {}, std::nullopt},
        {"failing", true, R"({"title":"T","kind":"K"})", {std::nullopt, "CoCreateInstance_80040154"}, "T", "K",
         {"skip_pick_failed_CoCreateInstance_80040154"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        if (c.settings_open) u.open("settings");
        const std::vector<std::string> skip_before = u.app->settings_copy().skip_apps;
        std::promise<void> answer, done;
        std::shared_future<void> answer_given = answer.get_future().share();
        struct Asked {
            std::optional<std::uintptr_t> owner;
            std::string title, kind;
        } asked;
        u.app->services.pick_application = [&, answer_given](std::optional<std::uintptr_t> owner,
                                                             std::string_view title, std::string_view kind) {
            asked = Asked{owner, std::string(title), std::string(kind)};
            answer_given.wait();
            done.set_value();
            return c.answer;
        };
        const std::size_t pushes = u.payloads("settings").size();

        u.act("skipBrowse", c.value);  // returns while the dialog is still open
        answer.set_value();
        done.get_future().wait();

        const std::optional<std::uintptr_t> owner =
            c.settings_open ? std::optional(u.sim->window("settings")->handle) : std::nullopt;
        EXPECT_EQ(asked.owner, owner);
        EXPECT_EQ(asked.title, c.title);
        EXPECT_EQ(asked.kind, c.kind);
        std::vector<std::string> skip = skip_before;
        if (c.added) {
            skip.push_back(*c.added);
            EXPECT_TRUE(eventually([&] { return u.payloads("settings").size() > pushes || !c.settings_open; }));
            EXPECT_TRUE(eventually([&] { return u.app->settings_copy().skip_apps == skip; }));
            EXPECT_EQ(load_settings(u.home.path(), u.app->services.settings).settings.skip_apps, skip);
        } else if (!c.log.empty()) {
            EXPECT_TRUE(eventually([&] { return !u.codes().empty(); }));
        } else {
            std::this_thread::sleep_for(20ms);  // the thread's last step after the answer
        }
        EXPECT_EQ(u.codes(), c.log);
        EXPECT_EQ(u.app->settings_copy().skip_apps, skip);
        if (!c.added) {
            EXPECT_EQ(u.payloads("settings").size(), pushes);
        }
    }
}

TEST(UiActions, KeyCaptureStartsOnlyOnOne) {
    struct Case {
        const char* value;
        bool paused;
    } cases[] = {{"1", true}, {"true", false}, {"0", false}, {" 1", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Actions u;
        win::pause_correction(*u.runtime, !c.paused);  // each value meets the other state
        u.act("keyCapture", c.value);
        EXPECT_EQ(u.runtime->pause_deadline.load() != 0, c.paused);
    }
}

TEST(UiActions, ShowWindowHidesThePanelAndOpensTheSection) {
    struct Case {
        const char* value;
        const char* section;
    } cases[] = {{"", "home"}, {"notes", "notes"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Actions u;
        u.open("panel");
        u.act("showWindow", c.value);
        EXPECT_FALSE(u.sim->window("panel")->visible);
        {
            std::lock_guard lock(u.app->pending_section_lock);
            EXPECT_EQ(u.app->pending_section, c.section);
        }
        EXPECT_TRUE(eventually([&] { return u.sim->window("settings").has_value(); }));
    }
}

// A control character inside the word would split personal.txt or leave a line no one
// typed: such a word is refused and nothing is written.
TEST(UiActions, AddWord) {
    struct Case {
        const char* name;
        std::string word;
        std::string file;  // personal.txt afterwards ("" when never written)
    } cases[] = {
        {"a word", "Velmora", "Velmora\r\n"},
        {"blanks at its ends", " \tVelmora\r\n", "Velmora\r\n"},
        {"line feed inside", "two\nwords", ""},
        {"carriage return inside", "two\rwords", ""},
        {"tab inside", "two\twords", ""},
        {"other C0", "\x01word", ""},
        {"delete", "word\x7f", ""},
        {"C1 control", "wo\u0085rd", ""},
        {"C1 at the end", "word\u009b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Actions u;
        u.act("addWord", c.word);
        const bool added = !c.file.empty();
        EXPECT_EQ(win::personal_word_count(*u.runtime), added ? 1u : 0u);
        EXPECT_EQ(ui_read(u.home.path() / "personal.txt"), c.file);
        EXPECT_EQ(u.codes(), added ? std::vector<std::string>{"added_word"} : std::vector<std::string>{});
    }
}

// Files open at their real place on disk; a failed open is logged with the shell's error.
TEST(UiActions, OpensFilesPagesAndTheSite) {
    const fs::path real = "/real/data";
    struct Case {
        const char* action;
        fs::path target;
    } cases[] = {
        {"openSite", "https://site.example"},
        {"openFolder", real},
        {"openVoiceLog", real / "voice.log"},
        {"voiceDetails", real / "voice.log"},
        {"openDictionary", real / "personal.txt"},
        {"openTranslateLog", real / "translate.log"},
        {"trayPinSettings", "ms-settings:taskbar"},
    };
    for (const Case& c : cases) {
        for (const std::string error : {"", "shell_open_2"}) {
            SCOPED_TRACE(std::string(c.action) + " " + error);
            Actions u;
            u.app->services.net.endpoints.site_host = "site.example";
            u.app->services.real_data_path = [&](const fs::path& p) {
                return p == u.home.path() ? real : real / p.filename();
            };
            std::vector<fs::path> opened;
            u.app->services.shell_open = [&](const fs::path& p) {
                opened.push_back(p);
                return error;
            };
            u.act(c.action);
            EXPECT_EQ(opened, std::vector<fs::path>{c.target});
            EXPECT_EQ(u.codes(),
                      error.empty() ? std::vector<std::string>{} : std::vector<std::string>{"ui_open_failed_" + error});
        }
    }
}

TEST(UiActions, PathTextMarksWhatIsNotText) {
    Actions u;
#ifdef _WIN32
    const fs::path odd = fs::path(std::wstring{L'C', L':', L'\\', L'a', static_cast<wchar_t>(0xD800), L'b'});
    const std::string want = "C:\\a\xEF\xBF\xBD" "b";
#else
    const fs::path odd = fs::path(std::string("/data/a\xFF" "b"));
    const std::string want = "/data/a\xEF\xBF\xBD" "b";
#endif
    u.app->services.real_data_path = [&](const fs::path&) { return odd; };
    EXPECT_EQ(app::path_text(*u.app, u.home.path()), want);
    EXPECT_EQ(app::no_exe_error(), "no_exe");
}

}  // namespace
}  // namespace vl::test
