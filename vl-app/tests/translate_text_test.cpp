// The small text functions of translation and smart fix.
#include <gtest/gtest.h>

#include "vl-app/src/translate/translate_text.h"
#include "vl-app/src/translate/worker.h"

namespace vl {
namespace {

TEST(TranslateText, LanguageTagsAndTrims) {
    struct Case {
        const char* in;
        const char* tag;
        const char* ascii_trimmed;
        const char* source;
    };
    const Case cases[] = {
        {"de", "de", "de", "de"},
        {" \u00A0PT-br\n", "pt", "\u00A0PT-br", "-br"},
        {"de-AT", "de", "de-AT", "de-"},
        {"EN", "en", "EN", ""},
        {"\t\r\n", "", "", ""},
        {"-x", "", "-x", "-x"},
        {"zh_Hans", "zh_hans", "zh_Hans", "zhans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(language_tag(c.in), c.tag);
        EXPECT_EQ(trim_ascii(c.in), c.ascii_trimmed);
        EXPECT_EQ(source_language_of(c.in), c.source);
    }
}

TEST(TranslateText, CountsScalarsAndNamesTargets) {
    EXPECT_EQ(scalar_count(""), 0u);
    EXPECT_EQ(scalar_count("яa😀 "), 4u);
    EXPECT_EQ(scalar_count("\xFF" "a"), 2u);  // a stray byte counts as one
    EXPECT_EQ(target_display_name("de"), "Deutsch");
    EXPECT_EQ(target_display_name("uz"), "O\u2018zbek");
    EXPECT_EQ(target_display_name("xx"), "xx");  // outside the table: the code itself
    EXPECT_EQ(target_display_name("DE"), "DE");
}

// The callback's part: the two keys and activity become messages in order, the rest
// stays out.
TEST(TranslateText, CallbackForwardsKeysAndActivity) {
    auto [tx, rx] = make_channel<TranslateMsg>();
    EXPECT_TRUE(forward_to_translate(AppEvent{AppEvent::SelectionKey{true}}, tx));
    EXPECT_TRUE(forward_to_translate(AppEvent{AppEvent::Activity{1}}, tx));
    EXPECT_FALSE(forward_to_translate(AppEvent{AppEvent::SentenceStarted{}}, tx));
    EXPECT_FALSE(forward_to_translate(AppEvent{AppEvent::VoiceKey{0}}, tx));
    TranslateMsg m;
    ASSERT_EQ(rx.try_recv(m), RecvStatus::item);
    ASSERT_TRUE(std::holds_alternative<TranslateMsg::Hotkey>(m.value));
    EXPECT_TRUE(std::get<TranslateMsg::Hotkey>(m.value).smart_fix);
    ASSERT_EQ(rx.try_recv(m), RecvStatus::item);
    ASSERT_TRUE(std::holds_alternative<TranslateMsg::Activity>(m.value));
    EXPECT_EQ(std::get<TranslateMsg::Activity>(m.value).pointer, 1);
    EXPECT_EQ(rx.try_recv(m), RecvStatus::empty);
}

}  // namespace
}  // namespace vl
