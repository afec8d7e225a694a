#include "vl-core/src/base64.h"

#include <gtest/gtest.h>

namespace vl {
namespace {

// RFC 4648, section 10.
TEST(Base64, RfcVectorsRoundTrip) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : vectors) {
        EXPECT_EQ(base64_encode(plain), coded) << plain;
        EXPECT_EQ(base64_decode(coded), std::optional<std::string>(plain)) << coded;
    }
}

TEST(Base64, AllByteValuesUseTheStandardAlphabet) {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    const std::string coded = base64_encode(bytes);
    EXPECT_EQ(coded.size(), 344u);
    EXPECT_EQ(coded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(base64_decode(coded), bytes);
}

TEST(Base64, RejectsMalformedText) {
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-v", "Zm=v", "Zh==", "Zm9=Zm9v", "Zm_v"}) {
        EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace vl
