#include "vl-app/src/legacy_config.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <tuple>

#include "settings_fixture.h"
#include "vl-app/src/settings_file.h"
#include "vl-app/src/settings_tool.h"
#include "vl-core/src/text.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

Settings fresh(const std::string& ini_text) {
    test::RecordingServices rec;
    return fresh_start_settings(parse_legacy_ini(ini_text), rec.services());
}

constexpr const char16_t* kIni16 =
    u"[Correction]\r\nLayout = 1\r\nTypos=0\r\nLevel=light\r\nSkipApps= Chrome.EXE , ,Code.exe\r\n"
    u"[UI]\r\nLang=en\r\nTheme=light\r\n[Voice]\r\n Hotkey = F9 \r\nEnabled=true\r\nAddLeadingSpace=1\r\n"
    u"Language=en\r\nSoundScheme=click\r\nDeviceKey=клю-ч\r\n[Translate]\r\nHotkey=Ctrl+F10\r\nTarget=uk\r\n"
    u"[Account]\r\nSkipWelcome=1\r\n";

TEST(ReadLegacyIni, Utf16AndUtf8CopiesOfOneTextImportAlike) {
    const std::u16string text16 = kIni16;
    std::string text8;
    for (char32_t c : std::u32string(text16.begin(), text16.end())) append_utf8(text8, c);
    // UTF-8 with its own mark and LF endings.
    std::string lf8 = "\xEF\xBB\xBF";
    for (char c : text8) {
        if (c != '\r') lf8.push_back(c);
    }
    const LegacyIni from16 = parse_legacy_ini(test::utf16le_with_mark(text16));
    const LegacyIni from8 = parse_legacy_ini(lf8);
    EXPECT_EQ(from16, from8);
    EXPECT_EQ(from16.at("Voice.Hotkey"), "F9");
    EXPECT_EQ(from16.at("Voice.DeviceKey"), "клю-ч");
    EXPECT_EQ(fresh(test::utf16le_with_mark(text16)), fresh(lf8));

    const Settings s = fresh(lf8);
    EXPECT_TRUE(s.layout);
    EXPECT_FALSE(s.typos);
    EXPECT_EQ(s.level, "light");
    EXPECT_EQ(s.skip_apps, (std::vector<std::string>{"chrome.exe", "code.exe"}));
    EXPECT_EQ(s.lang, "en");
    EXPECT_EQ(s.theme, "light");
    EXPECT_EQ(s.keys.at("dictate"), "F9");
    EXPECT_EQ(s.keys.at("translate"), "Ctrl+F10");
    EXPECT_TRUE(s.voice.space);
    EXPECT_EQ(s.voice.sound, "click");
    EXPECT_EQ(s.account.device_key, test::RecordingServices::protected_form("клю-ч"));
    EXPECT_TRUE(s.account.skip_welcome);
    EXPECT_EQ(s.translate.target, "uk");
}

TEST(ReadLegacyIni, LinesSectionsAndDecoding) {
    const LegacyIni ini = parse_legacy_ini(
        "top=1\n[Voice]\r\nMode=a\nMode=b\n[]\nx=y\n[a]b]\nk==v=\n  no equals  \n[voice]\nHotkey=F1\n"
        "[Bad]\nv=\xC3(\nodd=\xED\xA0\x80");
    EXPECT_EQ(ini.at(".top"), "1");
    EXPECT_EQ(ini.at("Voice.Mode"), "b");  // the last one wins
    EXPECT_EQ(ini.at(".x"), "y");          // "[]" is an empty section
    EXPECT_EQ(ini.at("a]b.k"), "=v=");
    EXPECT_EQ(ini.count("Voice.Hotkey"), 0u);  // sections are case-sensitive
    EXPECT_EQ(ini.at("voice.Hotkey"), "F1");
    EXPECT_EQ(ini.at("Bad.v"), "\xEF\xBF\xBD(");
    EXPECT_EQ(ini.at("Bad.odd"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    // UTF-16: an odd last byte is dropped, an unpaired surrogate becomes U+FFFD.
    std::string odd = test::utf16le_with_mark(u"[S]\nk=v\xD800") + "x";
    EXPECT_EQ(parse_legacy_ini(odd).at("S.k"), "v\xEF\xBF\xBD");
    TempDir dir;
    EXPECT_TRUE(read_legacy_ini(dir / "missing.ini").empty());
}

TEST(LegacyImport, EdgeCasesOfTheKeys) {
    struct Case {
        const char* ini;
        std::function<bool(const Settings&)> holds;
        const char* what;
    };
    const Case cases[] = {
        {"", [](const Settings& s) { return s == default_settings(); }, "empty file gives the defaults"},
        {"[Correction]\nCapital=\n", [](const Settings& s) { return !s.capital && s.layout; }, "empty switch is off"},
        {"[Correction]\nLayout=true\n", [](const Settings& s) { return !s.layout; }, "only 1 is on"},
        {"[Voice]\nEnabled=\n", [](const Settings& s) { return s.voice.enabled; }, "empty voice switch is absent"},
        {"[Voice]\nEnabled=True\n", [](const Settings& s) { return !s.voice.enabled; }, "True is not true"},
        {"[Voice]\nEnabled=true\nMode=Toggle\n", [](const Settings& s) { return s.voice.mode == "push_to_talk"; },
         "mode case-sensitive"},
        {"[Correction]\nSkipApps=\n", [](const Settings& s) { return s.skip_apps == default_settings().skip_apps; },
         "empty list keeps the defaults"},
        {"[Correction]\nSkipApps= , ,\n", [](const Settings& s) { return s.skip_apps.empty(); },
         "commas only give no apps"},
        {"[Correction]\nLevel=Max\n", [](const Settings& s) { return s.level == "medium"; }, "level exact"},
        {"[UI]\nTheme=Light\nLang=EN\n", [](const Settings& s) { return s.theme == "dark" && s.lang == "ru"; },
         "interface values exact"},
        {"[Translate]\nTarget= DE \n", [](const Settings& s) { return s.translate.target == "de"; },
         "target lower-cased"},
        {"[Translate]\nTarget=xx\nEnabled=\n",
         [](const Settings& s) { return s.translate.target == "en" && !s.translate.enabled; }, "unknown target"},
        {"[Proofread]\nEnabled=1\n[Translate]\nEnabled=2\n",
         [](const Settings& s) { return s.proofread.enabled && !s.translate.enabled; }, "translate switches"},
        {"[Voice]\nHotkey=nonsense\n[Correction]\nManualKey=F6\n",
         [](const Settings& s) {
             return s.keys.at("dictate") == "CapsLock" && s.keys.at("fix_word") == "F6" &&
                    s.keys.at("toggle_correction") == "Ctrl+F6";
         },
         "unparsable hotkey keeps its default"},
        {"[Account]\nClientId= id-7 \nSkipWelcome=true\n",
         [](const Settings& s) { return s.account.client_id == "id-7" && !s.account.skip_welcome; }, "account"},
        {"[Settings]\nDiagnostics=1\nReadySeen=4.0\n",
         [](const Settings& s) { return !s.diagnostics && s.ready_seen.empty() && !s.pro.enabled; },
         "never imported"},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds(fresh(c.ini))) << c.what;

    // Protection failing leaves the key out; the plain key is never kept.
    test::RecordingServices rec;
    rec.protect_fails = true;
    const Account a = legacy_account(parse_legacy_ini("[Voice]\nDeviceKey=secret\n"), rec.services());
    EXPECT_EQ(a.device_key, "");
    EXPECT_EQ(rec.protected_secrets, std::vector<std::string>{"secret"});
}

TEST(IsKeyLine, NameBeforeTheFirstEqualsSign) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"DeviceKey=x", "DeviceKey", true},      {"  devicekey = x ", "DeviceKey", true},
        {"DeviceKey\t=x", "DeviceKey", true},    {"DEVICEKEY=", "DeviceKey", true},
        {"DeviceKeys=x", "DeviceKey", false},    {"Device Key=x", "DeviceKey", false},
        {"DeviceKey", "DeviceKey", false},       {"x=DeviceKey=y", "DeviceKey", false},
        {"apikey=1", "ApiKey", true},            {"[ApiKey]", "ApiKey", false},
    };
    for (const auto& [line, name, expected] : cases) EXPECT_EQ(is_key_line(line, name), expected) << line;
}

// ---------------------------------------------------------------------------------------
// Scrub

struct ScrubCase : ::testing::Test {
    TempDir dir;
    test::RecordingServices rec;
    SettingsServices services = rec.services();
    Settings signed_in = [] {
        Settings s = default_settings();
        s.account.device_key = "dpapi:AAAA";
        return s;
    }();

    fs::path ini() const { return dir / "config.ini"; }
    ScrubResult scrub(const Settings& s, bool on_disk = true) {
        return scrub_legacy_secrets(dir.path(), s, on_disk, services);
    }
};

TEST_F(ScrubCase, Utf8LinesKeepTheirBytesAndEndInCrLf) {
    write_bytes(ini(), "[Voice]\napikey=1\nName=\xFF\xFE bytes\r\nDeviceKey = x\nHotkey=F9");
    const ScrubResult r = scrub(signed_in);
    EXPECT_EQ(r.outcome, ScrubOutcome::rewritten);
    EXPECT_EQ(r.removed, 2u);
    EXPECT_EQ(read_bytes(ini()), "[Voice]\r\nName=\xFF\xFE bytes\r\nHotkey=F9\r\n");
    EXPECT_EQ(rec.logged, std::vector<std::string>{"legacy_secrets_removed"});
    EXPECT_FALSE(fs::exists(dir / "config.ini.tmp"));
}

TEST_F(ScrubCase, Utf16StaysUtf16WithItsMark) {
    write_bytes(ini(), test::utf16le_with_mark(u"[Voice]\nDeviceKey=x\nHotkey=F9\xD800\n"));
    EXPECT_EQ(scrub(signed_in).outcome, ScrubOutcome::rewritten);
    EXPECT_EQ(read_bytes(ini()), test::utf16le_with_mark(u"[Voice]\r\nHotkey=F9\xD800\r\n"));
}

TEST_F(ScrubCase, DeviceKeyStaysUnlessAFileOnDiskHoldsIt) {
    const std::string text = "[Voice]\nDeviceKey=x\n";
    write_bytes(ini(), text);
    EXPECT_EQ(scrub(default_settings()).outcome, ScrubOutcome::nothing_found);  // no key taken over
    EXPECT_EQ(scrub(signed_in, /*on_disk=*/false).outcome, ScrubOutcome::nothing_found);  // the save failed
    EXPECT_EQ(read_bytes(ini()), text);
    EXPECT_TRUE(rec.logged.empty());

    // ApiKey lines go in any case, in any section, even ahead of a mark.
    write_bytes(ini(), "\xEF\xBB\xBF" "ApiKey=k\n[Voice]\nDeviceKey=x\n[X]\nAPIKEY = y\n");
    EXPECT_EQ(scrub(default_settings()).removed, 2u);
    EXPECT_EQ(read_bytes(ini()), "[Voice]\r\nDeviceKey=x\r\n[X]\r\n");

    // A failed write leaves the file and logs nothing.
    write_bytes(ini(), "ApiKey=k\n");
    services.write_file = [](const fs::path&, std::string_view) { return false; };
    EXPECT_EQ(scrub(default_settings()).outcome, ScrubOutcome::write_failed);
    EXPECT_EQ(read_bytes(ini()), "ApiKey=k\n");
    EXPECT_EQ(rec.logged, std::vector<std::string>{"legacy_secrets_removed"});
    EXPECT_EQ(scrub_legacy_secrets(dir / "nowhere", signed_in, true, services).outcome, ScrubOutcome::no_file);
}

// The whole start-up of an installed build with a distinctive key, then every
// subcommand of the tool: neither the key nor its protected form shows anywhere.
TEST_F(ScrubCase, SecretsReachNoLogAndNoOutput) {
    const std::string key = "K3y-Zebra-7731";
    const std::string stored = test::RecordingServices::protected_form(key);
    write_bytes(ini(), "[Voice]\r\nDeviceKey = " + key + "\r\nHotkey=F9\r\n[Api]\r\nApiKey=" + key + "\r\n");
    const std::string ini_copy = (dir / "copy.ini").string();
    fs::copy_file(ini(), ini_copy);

    const LoadedSettings loaded = load_settings(dir.path(), services);
    ASSERT_TRUE(loaded.on_disk);
    ASSERT_EQ(loaded.settings.account.device_key, stored);
    EXPECT_EQ(scrub(loaded.settings, loaded.on_disk).removed, 2u);
    EXPECT_EQ(read_bytes(ini()), "[Voice]\r\nHotkey=F9\r\n[Api]\r\n");

    std::ostringstream out, err;
    const std::string file = (dir / "velmora4.json").string();
    const std::vector<std::vector<std::string>> commands = {
        {"check", file}, {"show", file}, {"load", dir.path().string()}, {"import-ini", ini_copy},
        {"scrub", dir.path().string()}, {"bogus", "x"},
    };
    for (const auto& args : commands) run_settings_tool(args, out, err, services);
    const std::string all = out.str() + err.str() + read_bytes(dir / "correction.log");
    EXPECT_NE(out.str().find("\"device_key\": \"(set)\""), std::string::npos) << all;
    EXPECT_NE(out.str().find("Voice.DeviceKey = (set)"), std::string::npos) << all;
    EXPECT_NE(out.str().find("Api.ApiKey = (set)"), std::string::npos) << all;
    EXPECT_EQ(all.find(key), std::string::npos) << all;
    EXPECT_EQ(all.find(stored), std::string::npos) << all;
    EXPECT_EQ(all.find(std::string(key.rbegin(), key.rend())), std::string::npos) << all;
    EXPECT_EQ(read_bytes(dir / "velmora4.json").find(key), std::string::npos);
}

TEST_F(ScrubCase, ToolReportsEachCommand) {
    std::ostringstream out, err;
    const std::string file = (dir / "velmora4.json").string();
    write_bytes(file, R"({"layout":1})");
    EXPECT_EQ(run_settings_tool({"check", file}, out, err, services), 1);
    EXPECT_NE(out.str().find("error: struct Settings: invalid type: integer, expected a boolean at byte"),
              std::string::npos)
        << out.str();
    write_bytes(file, "{}");
    out.str("");
    EXPECT_EQ(run_settings_tool({"check", file}, out, err, services), 0);
    EXPECT_EQ(out.str(), "ok\n");
    out.str("");
    EXPECT_EQ(run_settings_tool({"show", file}, out, err, services), 0);
    EXPECT_EQ(out.str(), serialize_settings(default_settings()) + "\n");
    out.str("");
    EXPECT_EQ(run_settings_tool({"load", dir.path().string()}, out, err, services), 0);
    EXPECT_EQ(out.str().substr(0, 40), "loaded\nimport_keys\nsaved\nimport_voice\nsa");
    EXPECT_EQ(run_settings_tool({"load"}, out, err, services), 2);
    // A data folder that does not exist yet is made, as the program makes its own.
    out.str("");
    const fs::path fresh = dir.path() / "new" / "home";
    EXPECT_EQ(run_settings_tool({"load", fresh.string()}, out, err, services), 0);
    EXPECT_EQ(out.str().rfind("missing\nfresh_start\nsaved\n", 0), 0u) << out.str();
    EXPECT_TRUE(fs::is_regular_file(fresh / "velmora4.json"));
}

}  // namespace
}  // namespace vl
