#include "vl-app/src/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "vl-app/src/text_table.h"

namespace vl {
namespace {

TEST(DefaultSettings, KeysAndSkipAppsInTheirOrder) {
    const Settings s = default_settings();
    const std::vector<std::string> apps = {"windowsterminal.exe", "cmd.exe",         "powershell.exe",
                                           "pwsh.exe",            "conhost.exe",     "openconsole.exe",
                                           "mintty.exe",          "putty.exe",       "kitty.exe",
                                           "alacritty.exe",       "wezterm-gui.exe"};
    EXPECT_EQ(s.skip_apps, apps);
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"dictate", "CapsLock"},  {"fix_word", "Pause"},           {"note", "Ctrl+CapsLock"},
        {"proofread", "Ctrl+F7"}, {"toggle_correction", "Ctrl+Pause"}, {"translate", "Ctrl+F8"}};
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(Pairs(s.keys.begin(), s.keys.end()), keys);
    EXPECT_EQ(s.voice, default_voice());
    EXPECT_TRUE(s.translate.enabled && s.proofread.enabled && !s.pro.enabled && !s.diagnostics);
}

TEST(HotkeysFromSettings, SwitchedOffFeaturesLeaveTheirChordsUnset) {
    struct Case {
        const char* name;
        KeySettings keys;
        bool voice, translate, proofread;
    };
    const Case cases[] = {
        {"empty keys, all on", {}, true, true, true},
        {"F9 dictation, voice off", {{"dictate", "F9"}}, false, true, true},
        {"translate and proofread off", {}, true, false, false},
        {"everything off", {{"fix_word", "F6"}}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = default_settings();
        s.keys = c.keys;
        s.voice.enabled = c.voice;
        s.translate.enabled = c.translate;
        s.proofread.enabled = c.proofread;
        s.pro.enabled = true;  // plays no part
        const HotkeyChords all = hotkey_chords(keymap_from_settings(c.keys));
        const HotkeyChords got = hotkeys_from_settings(s);
        EXPECT_EQ(got.fix_word, all.fix_word);
        EXPECT_EQ(got.toggle_correction, all.toggle_correction);
        EXPECT_TRUE(chord_is_set(got.fix_word) && chord_is_set(got.toggle_correction));
        EXPECT_EQ(chord_is_set(got.dictate), c.voice);
        EXPECT_EQ(chord_is_set(got.note), c.voice);
        EXPECT_EQ(chord_is_set(got.translate), c.translate);
        EXPECT_EQ(chord_is_set(got.proofread), c.proofread);
        EXPECT_EQ(got.dictate == all.dictate, c.voice);
        EXPECT_EQ(got.note == all.note, c.voice);
        EXPECT_EQ(got.translate == all.translate, c.translate);
        EXPECT_EQ(got.proofread == all.proofread, c.proofread);
    }
    Settings s = default_settings();
    s.keys.clear();
    EXPECT_EQ(hotkeys_from_settings(s), hotkey_chords(default_keymap()));
}

TEST(CorrectionOptions, PackedFromTheSwitchesAndTheLevelText) {
    const std::pair<const char*, std::uint32_t> levels[] = {
        {"light", 0}, {"medium", 1}, {"max", 2}, {"", 1}, {"Light", 1}, {"maximum", 1}, {" max", 1},
    };
    for (const auto& [level, number] : levels) {
        Settings s = default_settings();
        s.level = level;
        EXPECT_EQ(correction_options(s), 0x010101u | number << 24) << level;
    }
    Settings s = default_settings();
    s.layout = false;
    s.capital = false;
    s.level = "max";
    EXPECT_EQ(correction_options(s), 0x02000100u);
}

TEST(TranslateTargets, SixteenExactCodesWithTheirNames) {
    ASSERT_EQ(std::size(kTranslateTargets), 16u);
    std::set<std::string_view> codes;
    for (const TranslateTarget& t : kTranslateTargets) {
        codes.insert(t.code);
        EXPECT_TRUE(is_translate_target(t.code));
        EXPECT_EQ(target_name(t.code), t.name);
    }
    EXPECT_EQ(codes.size(), 16u);
    EXPECT_EQ(target_name("de"), "Deutsch");
    EXPECT_EQ(target_name("kk"), "Қазақша");
    for (const char* other : {"", "EN", "e", "eng", "xx", "en "}) {
        EXPECT_FALSE(is_translate_target(other)) << other;
        EXPECT_EQ(target_name(other), "") << other;
    }
}

TEST(TextTable, LookupByExactKeyAndLanguage) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en", "pill.on", "Correction on"},
        {"ru", "pill.on", "Исправление включено"},
        {"", "pill.on", "Исправление включено"},
        {"EN", "pill.on", "Исправление включено"},
        {"en ", "pill.on", "Исправление включено"},
        {"en", "pill.on ", ""},
        {"en", "Pill.on", ""},
        {"en", "", ""},
        {"ru", "tray.tip", "Velmora"},
        {"en", "tray.tip", "Velmora"},
    };
    for (const auto& [lang, key, text] : cases) {
        EXPECT_EQ(lookup_text(lang, key), text) << '"' << lang << "\" " << key;
    }
}

TEST(TextTable, RowsAreCompleteUniqueAndAgreeOnPlaceholders) {
    auto holes = [](std::string_view text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", at + 2)) ++n;
        return n;
    };
    std::set<std::string_view> keys;
    for (const TextRow& row : TEXT_TABLE) {
        EXPECT_FALSE(row.key.empty());
        EXPECT_FALSE(row.ru.empty()) << row.key;
        EXPECT_FALSE(row.en.empty()) << row.key;
        EXPECT_EQ(holes(row.ru), holes(row.en)) << row.key;
        EXPECT_TRUE(keys.insert(row.key).second) << "repeated " << row.key;
    }
    EXPECT_EQ(keys.size(), kTextTableRows);  // every row its own key
    EXPECT_EQ(fill_text(lookup_text("en", "pill.learned"), "teh"), "Remembered «teh»");
    EXPECT_EQ(fill_text(lookup_text("ru", "tr.msgX"), "503"), "Перевод не удался (код 503)");
    EXPECT_EQ(fill_text("{}-{}{}", "a"), "a-aa");
    EXPECT_EQ(fill_text("none", "a"), "none");
}

}  // namespace
}  // namespace vl
