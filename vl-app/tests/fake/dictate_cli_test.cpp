// "velmora-cli dictate" as a user runs it: what it prints, and that no key shows.
#include <gtest/gtest.h>

#if defined(VL_CLI_PATH)

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "vl-app/tests/settings_fixture.h"

namespace vl::test {
namespace {

std::string run(const std::string& args) {
    const std::string command = std::string(VL_CLI_PATH) + " dictate " + args + " 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

TEST(DictateCli, DictationRevisionAndNote) {
    TempDir dir;
    const std::filesystem::path fixture = dir / "tone.pcm";
    {
        std::ofstream out(fixture, std::ios::binary);
        for (int i = 0; i < 24000; ++i) {
            const auto v = static_cast<std::int16_t>(5000 * std::sin(i * 0.05));
            out.put(static_cast<char>(v & 0xff)).put(static_cast<char>((v >> 8) & 0xff));
        }
    }
    const std::string f = " --fixture " + fixture.string();
    struct Case {
        std::string args;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"--say 'hello there' --hold 600" + f,
         {"insert \"hello\"\n", "insert \" there\"\n", "field \"hello there\"\n", "notice done \"Done\" 1400ms\n",
          "levels ", "partial_to_field max ", "recording_stop_requested_key_up_"}},
        {"--say 'hello there' --revise --hold 600" + f,
         {"field \"hello there\"\n", "result \"Dictation result\"", "\"Hello there\"\n", "input_suspended_revision"}},
        {"--note --say 'buy milk' --hold 600" + f,
         {"field \"\"\n", "notice done \"Note created\" button=\"Open\" act=\"note:n", "note {", "\"text\":\"buy milk\""}},
        {"--caps --hold 50" + f, {"key_down\n", "key_up\n", "caps_tap\n"}},
        {"--hold x" + f, {"dictate: bad --hold 'x'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = run(c.args);
        for (const std::string& s : c.shown) EXPECT_NE(out.find(s), std::string::npos) << s << "\n" << out;
        EXPECT_EQ(out.find("dictate-cli-device"), std::string::npos) << out;
        EXPECT_FALSE(std::regex_search(out, std::regex("\\bek[0-9]+\\b"))) << out;
        EXPECT_EQ(out.find("LeakSanitizer"), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace vl::test

#endif
