// The account's small rules: which replies count as accepted, the countdown seconds,
// client ids, the messenger link check and the "voice.log" line.
#include <gtest/gtest.h>

#include <regex>

#include "settings_fixture.h"
#include "vl-app/src/account/login.h"
#include "vl-app/src/voice_log.h"

namespace vl::app {
namespace {

TEST(AccountRules, AcceptedMeansStatus200AnObjectAndOkTrueOrTheInteger1) {
    struct Case {
        const char* body;
        std::uint16_t status;
        bool accepted;
    };
    const Case cases[] = {
        {R"({"ok":true})", 200, true},
        {R"({"ok":1,"account":{}})", 200, true},
        {R"({"ok":1.0})", 200, false},
        {R"({"ok":1e0})", 200, false},
        {R"({"ok":false})", 200, false},
        {R"({"ok":0})", 200, false},
        {R"({"ok":2})", 200, false},
        {R"({"ok":-1})", 200, false},
        {R"({"ok":"true"})", 200, false},
        {R"({"ok":null})", 200, false},
        {R"({})", 200, false},
        {R"([{"ok":true}])", 200, false},
        {R"({"ok":true})", 201, false},
        {R"({"ok":true})", 401, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_accepted(ApiResponse::reply(Json::parse(c.body), c.status)), c.accepted) << c.body << " " << c.status;
    }
    EXPECT_FALSE(is_accepted(ApiResponse::reply(nullptr, 200)));
    EXPECT_FALSE(is_accepted(ApiResponse::failure("network")));
}

TEST(AccountRules, CountdownsAreNonNegativeIntegersCappedAtADay) {
    struct Case {
        const char* body;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {R"({"in":30})", 30},
        {R"({"in":0})", 0},
        {R"({"in":86400})", 86400},
        {R"({"in":86401})", 86400},
        {R"({"in":18446744073709551615})", 86400},
        {R"({"in":9223372036854775807})", 86400},
        {R"({"in":-5})", 600},
        {R"({"in":-9223372036854775808})", 600},
        {R"({"in":12.5})", 600},
        {R"({"in":30.0})", 600},
        {R"({"in":"30"})", 600},
        {R"({"in":null})", 600},
        {R"({"in":true})", 600},
        {R"({})", 600},
        {R"([30])", 600},
    };
    for (const Case& c : cases) EXPECT_EQ(countdown_seconds(Json::parse(c.body), "in", 600), c.seconds) << c.body;
}

TEST(AccountRules, ClientIds) {
    EXPECT_EQ(make_client_id(0x1f2e, 0), "00001f2e-00000000-00000000-00000000");
    const Uint128 ns = (static_cast<Uint128>(0xAABBCCDDu) << 96) |
                                 (static_cast<Uint128>(0x01020304u) << 64) |
                                 (static_cast<Uint128>(0xDEADBEEFu) << 32) | 0x0000002Au;
    // Bits 96 and above are not part of the id.
    EXPECT_EQ(make_client_id(0xFFFFFFFFu, ns), "ffffffff-01020304-deadbeef-0000002a");

    // Today's clocks: the second group is zero and the rest is the time in nanoseconds.
    const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));  // 2026-01-01
    EXPECT_EQ(unix_nanoseconds(t), static_cast<Uint128>(1767225600) * 1000000000u);
    EXPECT_EQ(make_client_id(42, unix_nanoseconds(t)), "0000002a-00000000-18867251-edfa0000");
    EXPECT_EQ(unix_nanoseconds(std::chrono::system_clock::time_point(std::chrono::seconds(-5))), 0u);
    EXPECT_TRUE(std::regex_match(make_client_id(7, unix_nanoseconds(std::chrono::system_clock::now())),
                                 std::regex("0{7}7-0{8}-[0-9a-f]{8}-[0-9a-f]{8}")));

    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"abcdefgh", true},           {std::string(64, 'a'), true}, {"0000002a-00000000-18867251-edfa0000", true},
        {"A-b-C-d-1", true},          {"abcdefg", false},            {std::string(65, 'a'), false},
        {"abcd_efgh", false},         {"abcd efgh", false},          {"", false},
        {"\xD0\xB0\xD0\xB1\xD0\xB2\xD0\xB3xxxx", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_client_id(c.id), c.valid) << c.id;
}

TEST(AccountRules, OnlyTheMessengersHttpsLinksAreOpened) {
    struct Case {
        const char* link;
        bool allowed;
    };
    const Case cases[] = {
        {"https://wa.me/15550001?text=code", true},
        {"https://wa.me/", true},  // 14 bytes exactly
        {"https://wa.me", false},
        {"http://wa.me/15550001", false},
        {"HTTPS://wa.me/15550001", false},
        {"https://WA.ME/15550001", false},
        {"https://wa.me.example.com/1", false},
        {"https://example.com/wa.me/1", false},
        {"https://wa.me@example.com/1", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(messenger_link_allowed(c.link, "wa.me"), c.allowed) << c.link;
    EXPECT_TRUE(messenger_link_allowed("https://127.0.0.1:4433/wa/s1", "127.0.0.1:4433"));
    EXPECT_FALSE(messenger_link_allowed("https://127.0.0.1:4434/wa/s1", "127.0.0.1:4433"));
}

TEST(AccountRules, VoiceLogLinesAreStampedAndNeverRotatedByDefault) {
    test::TempDir dir;
    test::write_bytes(dir / "voice.log", std::string(kVoiceLogCap + 10, 'x'));
    append_voice_log(dir.path(), "account_logout");
    const std::string text = test::read_bytes(dir / "voice.log");
    EXPECT_FALSE(std::filesystem::exists(dir / "voice.log.1"));
    const std::string line = text.substr(kVoiceLogCap + 10);
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d account_logout\r\n)"))) << line;

    // The dictation's writer moves the larger file aside first.
    append_voice_log(dir.path(), "rec_start", kVoiceLogCap);
    EXPECT_EQ(test::read_bytes(dir / "voice.log.1"), text);
    EXPECT_TRUE(std::regex_match(test::read_bytes(dir / "voice.log"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d rec_start\r\n)")));
}

}  // namespace
}  // namespace vl::app
