// SHA-256 against the FIPS 180-4 examples and the NIST test vectors, whole
// and fed in pieces of every size.
#include <gtest/gtest.h>

#include <string>

#include "mwmac_host/sha256.h"

using mwhost::Sha256;

namespace {
// Both tests walk this table. Digests are spelt in lowercase hex, the form Hex has to return. With
// the 0x80 byte and the 8-byte length, 55 bytes fill one 64-byte block exactly, while 56 spill
// into a second.
const struct {
    std::string input;
    const char *digest;
} kVectors[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // 55, 56 and 64 bytes: the padding's edges.
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};
} // namespace

TEST(Sha256, KnownDigestsWhole) {
    for (const auto &v : kVectors) EXPECT_EQ(Sha256::Hex(v.input.data(), v.input.size()), v.digest) << v.input.size();
}

TEST(Sha256, KnownDigestsInPiecesAndAfterAFinal) {
    // One object serves every vector and piece size, so each Final must leave it ready for a new
    // message.
    Sha256 sha;
    for (const auto &v : kVectors) {
        // Leaves out only the million-byte input, which the whole-message test covers.
        if (v.input.size() > 2000) continue;
        // 63, 64 and 65 straddle the block size: 64 bytes in pieces of 63 arrive as 63, then 1.
        for (size_t piece : {size_t{1}, size_t{3}, size_t{63}, size_t{64}, size_t{65}}) {
            // substr shortens the last piece; for the empty input Final runs with no Update.
            for (size_t at = 0; at < v.input.size(); at += piece)
                sha.Update(std::string_view(v.input).substr(at, piece));
            EXPECT_EQ(Sha256::Hex(sha.Final()), v.digest) << v.input.size() << " in pieces of " << piece;
        }
    }
}
