#include "vl-app/src/settings_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

#include "settings_fixture.h"

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// What save_settings writes for default_settings, byte for byte.
constexpr std::string_view kDefaultFile = R"({
  "layout": true,
  "typos": true,
  "capital": true,
  "level": "medium",
  "keys": {
    "dictate": "CapsLock",
    "fix_word": "Pause",
    "note": "Ctrl+CapsLock",
    "proofread": "Ctrl+F7",
    "toggle_correction": "Ctrl+Pause",
    "translate": "Ctrl+F8"
  },
  "skip_apps": [
    "windowsterminal.exe",
    "cmd.exe",
    "powershell.exe",
    "pwsh.exe",
    "conhost.exe",
    "openconsole.exe",
    "mintty.exe",
    "putty.exe",
    "kitty.exe",
    "alacritty.exe",
    "wezterm-gui.exe"
  ],
  "diagnostics": false,
  "lang": "ru",
  "theme": "dark",
  "voice": {
    "enabled": true,
    "mode": "push_to_talk",
    "language": "ru",
    "space": false,
    "sound": "modern"
  },
  "account": {
    "device_key": "",
    "client_id": "",
    "skip_welcome": false
  },
  "translate": {
    "enabled": true,
    "target": "en"
  },
  "proofread": {
    "enabled": true
  },
  "ready_seen": "",
  "pro": {
    "enabled": false
  }
})";

std::string error_of(std::string_view text) {
    auto r = deserialize_settings(text);
    const auto* e = std::get_if<SettingsError>(&r);
    return e ? e->message : "";
}

Settings parsed(std::string_view text) {
    auto r = deserialize_settings(text);
    if (const auto* e = std::get_if<SettingsError>(&r)) ADD_FAILURE() << text << ": " << e->message;
    const auto* s = std::get_if<Settings>(&r);
    return s ? *s : Settings{};
}

std::string nested_arrays(int depth, std::string_view inner) {
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(DeserializeSettings, AcceptsAndRefusesAsAWhole) {
    struct Case {
        std::string text;
        const char* error;  // nullptr: accepted; else a part of the message
    };
    const std::string fifteen =
        R"([true,true,true,"max",{},[],false,"en","light",{},{},{},{},"4.0",{"enabled":true}])";
    const Case cases[] = {
        {"", "struct Settings"},
        {"{}", nullptr},
        {"[]", nullptr},
        {" \t\r\n{} \t\r\n", nullptr},
        {"{} x", "struct Settings"},
        {"{}{}", "struct Settings"},
        {"\"settings\"", "expected struct Settings"},
        {"null", "expected struct Settings"},
        {fifteen, nullptr},
        {fifteen.substr(0, fifteen.size() - 1) + ",true]", "invalid length 16"},
        {R"({"voice":[true,"toggle","en",true,"none",false]})", "struct Voice: invalid length 6"},
        {R"({"lang":"en","lang":"en"})", "struct Settings: duplicate field `lang`"},
        {R"({"voice":{"mode":"toggle","mode":"toggle"}})", "struct Voice: duplicate field `mode`"},
        {R"({"layout":null})", "expected a boolean"},
        {R"({"layout":1})", "invalid type: integer, expected a boolean"},
        {R"({"lang":true})", "expected a string"},
        {R"({"voice":"on"})", "expected struct Voice"},
        {R"({"account":{"skip_welcome":"yes"}})", "struct Account"},
        {R"({"translate":{"target":1.5}})", "struct Translate"},
        {R"({"proofread":{"enabled":null}})", "struct Proofread"},
        {R"({"pro":{"enabled":0}})", "struct ProMode"},
        {R"({"keys":{"dictate":1}})", "expected a string"},
        {R"({"keys":["F9"]})", "expected a map of strings"},
        {R"({"skip_apps":"cmd.exe"})", "expected a sequence of strings"},
        {R"({"skip_apps":["cmd.exe",null]})", "expected a string"},
        {R"({"extra":[1,{"a":null,"b":[true,"x"]}],"Layout":false})", nullptr},
        {R"({"extra":[1e999,{"b":-1e400,"c":1)" + std::string(400, '0') + "}]}", nullptr},
        {R"({"extra":[1,]})", "struct Settings"},
        {R"({"x":)" + nested_arrays(200, R"({"deep":null})") + "}", nullptr},
        {R"({"x":)" + nested_arrays(20000, "") + "}", nullptr},
        {R"({"layout":1e999})", "expected a boolean"},
    };
    for (const Case& c : cases) {
        const std::string shown = c.text.substr(0, 80);
        const std::string error = error_of(c.text);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << shown << " -> " << error;
            EXPECT_NE(error.find("at byte "), std::string::npos) << shown << " -> " << error;
        } else {
            EXPECT_EQ(error, "") << shown;
        }
    }
}

TEST(DeserializeSettings, FillsMissingFieldsAndTakesValuesInOrder) {
    EXPECT_EQ(parsed("{}"), default_settings());
    EXPECT_EQ(parsed("[]"), default_settings());

    Settings s = parsed(R"([false,true,false,"max",{"dictate":"F9"},["a.exe"],true,"en","light",[false,"toggle"]])");
    EXPECT_FALSE(s.layout);
    EXPECT_FALSE(s.capital);
    EXPECT_EQ(s.level, "max");
    EXPECT_EQ(s.keys, (KeySettings{{"dictate", "F9"}}));  // replaced, not merged with the defaults
    EXPECT_EQ(s.skip_apps, std::vector<std::string>{"a.exe"});
    EXPECT_TRUE(s.diagnostics);
    EXPECT_FALSE(s.voice.enabled);
    EXPECT_EQ(s.voice.mode, "toggle");
    EXPECT_EQ(s.voice.language, "ru");  // the rest of the sub-record keeps its defaults
    EXPECT_EQ(s.account, Account{});

    // Inside keys the later of two equal names wins; names are compared after escapes.
    s = parsed(R"({"keys":{"dictate":"F9","dictate":"F10","bogus":"X"},"\u006cang":"en","voice":{"Mode":"x"}})");
    EXPECT_EQ(s.keys, (KeySettings{{"bogus", "X"}, {"dictate", "F10"}}));
    EXPECT_EQ(s.lang, "en");
    EXPECT_EQ(s.voice.mode, "push_to_talk");

    // Unknown members are dropped whatever they hold, even numbers beyond the double's range.
    s = parsed(R"({"extra":{"n":1e999,"m":[-1e400]},"layout":false})");
    EXPECT_FALSE(s.layout);
}

TEST(DeserializeSettings, ErrorsGiveTheBytePosition) {
    EXPECT_EQ(error_of(R"({"layout":null})"), "struct Settings: invalid type: null, expected a boolean at byte 14");
    EXPECT_EQ(error_of(R"({"voice":{"mode":"a","mode":"b"}})"), "struct Voice: duplicate field `mode` at byte 27");
}

TEST(SerializeSettings, DefaultsGiveTheReferenceFile) {
    EXPECT_EQ(serialize_settings(default_settings()), kDefaultFile);
    EXPECT_EQ(kDefaultFile.size(), 948u);
}

TEST(SerializeSettings, EscapesOnlyWhatJsonNeedsAndReadsBack) {
    Settings s = default_settings();
    s.ready_seen = "q\" b\\ \b\f\n\r\t \x01\x1f \x7f / ёж 中文 😀";
    s.lang = "";
    s.keys.clear();
    s.skip_apps.clear();
    s.account.client_id = "\xFF";  // not UTF-8: written as U+FFFD
    const std::string text = serialize_settings(s);
    EXPECT_NE(text.find(R"("ready_seen": "q\" b\\ \b\f\n\r\t \u0001\u001f )" "\x7f" R"( / ёж 中文 😀")"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  \"keys\": {},\n"), std::string::npos);
    EXPECT_NE(text.find("  \"skip_apps\": [],\n"), std::string::npos);
    EXPECT_NE(text.find("\"client_id\": \"\xEF\xBF\xBD\""), std::string::npos);

    Settings back = parsed(text);
    EXPECT_EQ(back.ready_seen, s.ready_seen);
    back.account.client_id = s.account.client_id;
    EXPECT_EQ(back, s);
}

// ---------------------------------------------------------------------------------------
// The start-up sequence

struct LoadCase : ::testing::Test {
    TempDir dir;
    test::RecordingServices rec;
    SettingsServices services = rec.services();

    fs::path file() const { return dir / "velmora4.json"; }
    fs::path bad() const { return dir / "velmora4.json.bad"; }
    LoadedSettings load() { return load_settings(dir.path(), services); }
    void ini(const std::string& text) { write_bytes(dir / "config.ini", text); }
};

using Steps = std::vector<std::string>;

constexpr const char* kIni =
    "[Correction]\nLayout=0\nLevel=max\nSkipApps=Code.exe\n[UI]\nLang=en\n"
    "[Voice]\nHotkey=F9\nMode=toggle\nDeviceKey=dk-123\n[Account]\nClientId=client-1\n"
    "[Translate]\nTarget=DE\nEnabled=0\n[Proofread]\nEnabled=0\n";

TEST_F(LoadCase, MissingFileStartsFreshAndSavesTheDefaults) {
    LoadedSettings got = load();
    EXPECT_EQ(got.steps, (Steps{"missing", "fresh_start", "saved"}));
    EXPECT_TRUE(got.on_disk);
    EXPECT_EQ(got.settings, default_settings());
    EXPECT_EQ(read_bytes(file()), kDefaultFile);
    EXPECT_TRUE(rec.logged.empty());
}

TEST_F(LoadCase, MissingFileImportsTheWholeConfigIni) {
    ini(kIni);
    const Settings s = load().settings;
    EXPECT_FALSE(s.layout);
    EXPECT_EQ(s.level, "max");
    EXPECT_EQ(s.skip_apps, std::vector<std::string>{"code.exe"});
    EXPECT_EQ(s.lang, "en");
    EXPECT_EQ(s.keys.at("dictate"), "F9");
    EXPECT_EQ(s.keys.at("note"), "Ctrl+F9");
    EXPECT_EQ(s.voice.mode, "toggle");
    EXPECT_EQ(s.account.device_key, test::RecordingServices::protected_form("dk-123"));
    EXPECT_EQ(s.account.client_id, "client-1");
    EXPECT_EQ(s.translate, (Translate{false, "de"}));
    EXPECT_FALSE(s.proofread.enabled);
    EXPECT_EQ(parsed(read_bytes(file())), s);
    EXPECT_EQ(read_bytes(file()).find("dk-123"), std::string::npos);
}

TEST_F(LoadCase, EachMissingGroupIsImportedAndSaved) {
    struct Case {
        const char* text;
        bool with_ini;
        Steps steps;
    };
    const Case cases[] = {
        {"{}", false,
         {"loaded", "import_keys", "saved", "import_voice", "saved", "import_translate", "saved"}},
        {"{}", true, {"loaded", "import_keys", "saved", "import_voice", "saved", "import_translate", "saved"}},
        {R"({"voice":{},"translate":{},"account":{"client_id":"own"}})", true, {"loaded", "import_keys", "saved"}},
        {R"({"keys":{},"translate":{},"account":{"client_id":"own"}})", true, {"loaded", "import_voice", "saved"}},
        {R"({"keys":{},"voice":{},"proofread":{"enabled":true}})", true, {"loaded", "import_translate", "saved"}},
        // What the file holds is judged on the parsed record, not on its raw text.
        {R"({"skip_apps":["keys"],"voice":{},"translate":{}})", true, {"loaded", "import_keys", "saved"}},
        {R"({"\u006beys":{},"voice":{},"translate":{}})", true, {"loaded"}},
        {R"({"keys":{"translate":"Ctrl+F8"},"voice":{}})", true, {"loaded", "import_translate", "saved"}},
        {R"({"keys":{},"voice":{},"extra":{"translate":{}}})", true, {"loaded", "import_translate", "saved"}},
        {R"([true, true, true, "medium", {}])", true,
         {"loaded", "import_voice", "saved", "import_translate", "saved"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fs::remove(dir / "config.ini");
        if (c.with_ini) ini(kIni);
        write_bytes(file(), c.text);
        const LoadedSettings got = load();
        EXPECT_EQ(got.steps, c.steps);
        EXPECT_TRUE(got.on_disk);
        if (c.steps.size() > 1) EXPECT_EQ(parsed(read_bytes(file())), got.settings);
        else EXPECT_EQ(read_bytes(file()), c.text);
    }
    // Without config.ini the imports give their defaults.
    write_bytes(file(), "{}");
    fs::remove(dir / "config.ini");
    EXPECT_EQ(load().settings, default_settings());
    // A group imported replaces its sub-records even when the file had them.
    ini(kIni);
    write_bytes(file(), R"({"keys":{},"translate":{},"account":{"client_id":"own"}})");
    EXPECT_EQ(load().settings.account.client_id, "client-1");
    write_bytes(file(), R"({"keys":{},"voice":{},"proofread":{"enabled":true}})");
    EXPECT_FALSE(load().settings.proofread.enabled);
    write_bytes(file(), R"({"keys":{},"translate":{},"voice":{}})");
    EXPECT_EQ(load().settings.account, Account{});
}

TEST_F(LoadCase, AnImportWithoutADeviceKeyKeepsTheStoredOne) {
    struct Case {
        const char* what;
        std::string ini_text;  // empty: no config.ini
        std::string expected_key;
    };
    const std::string own = R"({"keys":{},"translate":{},"account":{"device_key":"stored-key","client_id":"own"}})";
    const Case cases[] = {
        {"no config.ini", "", "stored-key"},
        {"a config.ini without DeviceKey", "[Account]\nClientId=client-1\n", "stored-key"},
        {"an empty DeviceKey", "[Voice]\nDeviceKey=\n", "stored-key"},
        {"a DeviceKey of its own", "[Voice]\nDeviceKey=dk-9\n", test::RecordingServices::protected_form("dk-9")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir / "config.ini");
        if (!c.ini_text.empty()) ini(c.ini_text);
        write_bytes(file(), own);
        const LoadedSettings got = load();
        EXPECT_EQ(got.steps, (Steps{"loaded", "import_voice", "saved"}));
        EXPECT_EQ(got.settings.account.device_key, c.expected_key);
        EXPECT_EQ(parsed(read_bytes(file())).account.device_key, c.expected_key);
    }
}

TEST_F(LoadCase, AFolderInPlaceOfAFileIsAnUnreadableFile) {
    // A folder called velmora4.json: kept out of the way where it can be, defaults used.
    fs::create_directories(file() / "inside");
    const LoadedSettings moved = load();
    EXPECT_EQ(moved.steps, (Steps{"unreadable", "moved_aside", "fresh_start", "saved"}));
    EXPECT_TRUE(fs::is_directory(bad() / "inside"));
    EXPECT_EQ(read_bytes(file()), kDefaultFile);

#ifndef _WIN32
    // It cannot move over a .bad file: left alone, and nothing is written in its place.
    // (Whether a folder may replace a file when moved differs between Windows and Wine.)
    fs::remove_all(file());
    fs::remove_all(bad());
    write_bytes(bad(), "older");
    fs::create_directories(file());
    const LoadedSettings held = load();
    EXPECT_EQ(held.steps, (Steps{"unreadable", "move_failed", "fresh_start", "save_failed"}));
    EXPECT_EQ(held.settings, default_settings());
    EXPECT_TRUE(fs::is_directory(file()));
    EXPECT_EQ(read_bytes(bad()), "older");
    fs::remove_all(file());
#endif

    // A folder called config.ini reads as no previous version.
    fs::create_directories(dir / "config.ini");
    EXPECT_EQ(load().settings, default_settings());
}

TEST_F(LoadCase, CompleteFileIsNotWrittenBackAndExtrasGoAtTheNextSave) {
    std::string text(kDefaultFile);
    text.replace(text.find("  \"ready_seen\""), std::string::npos, "  \"extra\": [1, 2]\n}");
    text.replace(text.find("\"dictate\": \"CapsLock\""), 21, "\"dictate\": \"F9\", \"zzz\": \"Q\"");
    write_bytes(file(), text);
    const LoadedSettings got = load();
    EXPECT_EQ(got.steps, Steps{"loaded"});
    EXPECT_EQ(read_bytes(file()), text);
    EXPECT_EQ(got.settings.keys.at("zzz"), "Q");
    ASSERT_TRUE(save_settings(got.settings, dir.path(), services));
    const std::string saved = read_bytes(file());
    EXPECT_EQ(saved.find("extra"), std::string::npos);
    EXPECT_NE(saved.find("\"zzz\": \"Q\""), std::string::npos);
    EXPECT_NE(saved.find("\"ready_seen\": \"\""), std::string::npos);
}

TEST_F(LoadCase, MarksAtTheStartAreSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    write_bytes(file(), bom + bom + std::string(kDefaultFile));
    EXPECT_EQ(load().steps, Steps{"loaded"});

    for (const std::string& text : {std::string(), bom + "  " + bom, bom + bom + " \n"}) {
        write_bytes(file(), text);
        rec.logged.clear();
        EXPECT_EQ(load().steps, (Steps{"unparsable", "moved_aside", "fresh_start", "saved"}));
        EXPECT_EQ(read_bytes(bad()), text);
        EXPECT_EQ(rec.logged, Steps{"settings_unreadable"});
    }
}

TEST_F(LoadCase, UnparsableFileIsMovedAsideAndLogged) {
    ini(kIni);
    for (const char* text : {R"({"layout":1})", R"({"layout":null})", R"({"lang":"en","lang":"ru"})", "{"}) {
        SCOPED_TRACE(text);
        rec.logged.clear();
        write_bytes(file(), text);
        const LoadedSettings got = load();
        EXPECT_EQ(got.steps, (Steps{"unparsable", "moved_aside", "fresh_start", "saved"}));
        EXPECT_EQ(read_bytes(bad()), text);  // replaces the earlier one
        EXPECT_EQ(rec.logged, Steps{"settings_unreadable"});
        EXPECT_EQ(got.settings.level, "max");  // the fresh start imports config.ini
        EXPECT_EQ(parsed(read_bytes(file())), got.settings);
    }
    EXPECT_NE(read_bytes(dir / "correction.log").find(" settings_unreadable\r\n"), std::string::npos);
}

TEST_F(LoadCase, FileThatIsNotUtf8IsMovedAsideWithoutALogLine) {
    const std::string utf16 = test::utf16le_with_mark(u"{\"lang\": \"en\"}");
    write_bytes(file(), utf16);
    const LoadedSettings got = load();
    EXPECT_EQ(got.steps, (Steps{"unreadable", "moved_aside", "fresh_start", "saved"}));
    EXPECT_EQ(read_bytes(bad()), utf16);
    EXPECT_TRUE(rec.logged.empty());
    EXPECT_EQ(read_bytes(file()), kDefaultFile);
}

TEST_F(LoadCase, FileThatCannotBeMovedAsideIsNeverOverwritten) {
    // A folder in the way of ".bad" makes the move fail.
    fs::create_directories(bad() / "in-the-way");
    const std::string utf16 = test::utf16le_with_mark(u"{}");
    write_bytes(file(), utf16);
    LoadedSettings got = load();
    EXPECT_EQ(got.steps, (Steps{"unreadable", "move_failed", "fresh_start", "save_failed"}));
    EXPECT_FALSE(got.on_disk);
    EXPECT_EQ(read_bytes(file()), utf16);
    EXPECT_FALSE(save_settings(got.settings, dir.path(), services));
    EXPECT_EQ(read_bytes(file()), utf16);

    // Once the move can happen, the next save makes it and writes.
    fs::remove_all(bad());
    EXPECT_TRUE(save_settings(got.settings, dir.path(), services));
    EXPECT_EQ(read_bytes(bad()), utf16);
    EXPECT_EQ(read_bytes(file()), kDefaultFile);

    // The same holds for an unparsable file.
    fs::remove(bad());
    fs::create_directories(bad() / "in-the-way");
    write_bytes(file(), "{");
    got = load();
    EXPECT_EQ(got.steps, (Steps{"unparsable", "move_failed", "fresh_start", "save_failed"}));
    EXPECT_EQ(read_bytes(file()), "{");
    fs::remove_all(bad());
    EXPECT_TRUE(save_settings(got.settings, dir.path(), services));
}

TEST_F(LoadCase, FolderWhereSavingFails) {
    const fs::path missing = dir / "no-such-folder";
    LoadedSettings got = load_settings(missing, services);
    EXPECT_EQ(got.steps, (Steps{"missing", "fresh_start", "save_failed"}));
    EXPECT_FALSE(got.on_disk);
    EXPECT_EQ(got.settings, default_settings());
    EXPECT_FALSE(fs::exists(missing));

    // An import whose save fails leaves the record off the disk.
    write_bytes(file(), "{}");
    SettingsServices failing = services;
    failing.write_file = [](const fs::path&, std::string_view) { return false; };
    got = load_settings(dir.path(), failing);
    EXPECT_FALSE(got.on_disk);
    EXPECT_EQ(got.steps.back(), "save_failed");
    EXPECT_EQ(read_bytes(file()), "{}");
}

TEST_F(LoadCase, LeftoverTemporaryFileIsDropped) {
    write_bytes(file(), std::string(kDefaultFile));
    write_bytes(dir / "velmora4.json.tmp", "{\"lay");
    EXPECT_EQ(load().steps, Steps{"loaded"});
    EXPECT_FALSE(fs::exists(dir / "velmora4.json.tmp"));
}

// A child saves two different records in turn while it is killed at random moments;
// after every kill the file must hold one of them whole.
TEST(SettingsDurability, KilledMidSaveLeavesOneWholeRecord) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork";
#else
    TempDir dir;
    Settings a = default_settings();
    Settings b = default_settings();
    b.lang = "en";
    b.skip_apps.assign(400, "some-long-program-name.exe");  // a much longer file
    ASSERT_TRUE(save_settings(a, dir.path()));

    std::mt19937 rng(20261226);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    constexpr int kKills = 150;
    int kills = 0;
    int saw_a = 0, saw_b = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kKills; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;) {
                save_settings(b, dir.path());
                save_settings(a, dir.path());
            }
        }
        usleep(static_cast<useconds_t>(delay_us(rng)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++kills;
        auto r = deserialize_settings(read_bytes(dir / "velmora4.json"));
        const Settings* s = std::get_if<Settings>(&r);
        ASSERT_NE(s, nullptr) << "after kill " << i;
        ASSERT_TRUE(*s == a || *s == b) << "after kill " << i;
        (*s == a ? saw_a : saw_b)++;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(kills, kKills);
    RecordProperty("kills", kills);
    std::printf("durability: %d kills in %.2f s, file held A %d times and B %d times\n", kills, seconds, saw_a,
                saw_b);
#endif
}

}  // namespace
}  // namespace vl
