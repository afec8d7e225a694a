// SHA-256 against the published examples, fed whole and in awkward pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vl-core/src/sha256.h"

namespace vl {
namespace {

struct Example {
    std::string input;
    const char* digest;
};

std::vector<Example> examples() {
    return {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // Lengths around the padding boundary.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
}

TEST(Sha256, PublishedExamplesWholeAndInPieces) {
    for (const auto& ex : examples()) {
        EXPECT_EQ(sha256_hex(ex.input), ex.digest) << ex.input.size() << " bytes";
        for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 65536u}) {
            Sha256 s;
            for (std::size_t at = 0; at < ex.input.size(); at += piece)
                s.update(std::string_view(ex.input).substr(at, piece));
            EXPECT_EQ(hex_lower(s.finish()), ex.digest) << ex.input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Sha256, FinishResetsForTheNextMessage) {
    Sha256 s;
    s.update("garbage");
    s.finish();
    s.update("abc");
    EXPECT_EQ(hex_lower(s.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, HexLowerWritesEveryByte) {
    const unsigned char bytes[] = {0x00, 0x0f, 0xa0, 0xff};
    EXPECT_EQ(hex_lower(bytes, sizeof bytes), "000fa0ff");
}

}  // namespace
}  // namespace vl
