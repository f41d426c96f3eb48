// Output names fitted to what a file system takes, in process: the start
// of the name cut between characters, the hash of the whole name, the
// extension; and the names of the temporaries of such an output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "mwmac_host/sha256.h"
#include "output_names.h"
#include "run_program.h"
#include "workers.h"

namespace fs = std::filesystem;

namespace {

std::string HashOf(const std::string &name) { return mwhost::Sha256::Hex(name.data(), name.size()).substr(0, 8); }

TEST(OutputNames, FittedToTheLimit) {
    const std::string longAscii = std::string(300, 'a') + ".mwd.html";
    const std::string macRoman = std::string(300, '\x8E') + ".html"; // no UTF-8: cut anywhere
    const std::string longTail = std::string(300, 'b') + ".a-very-long-suffix-here";
    const struct {
        const char *what;
        std::string name;
        size_t limit;
        std::string expected;
    } cases[] = {
        {"fits exactly", std::string(250, 'x') + ".html", 255, std::string(250, 'x') + ".html"},
        {"short", "a.html", 255, "a.html"},
        {"one over", std::string(251, 'y') + ".html", 255,
         std::string(241, 'y') + "~" + HashOf(std::string(251, 'y') + ".html") + ".html"},
        {"the last extension kept", longAscii, 255, std::string(241, 'a') + "~" + HashOf(longAscii) + ".html"},
        {"Mac Roman bytes", macRoman, 255, std::string(241, '\x8E') + "~" + HashOf(macRoman) + ".html"},
        {"no extension", std::string(300, 'n'), 255, std::string(246, 'n') + "~" + HashOf(std::string(300, 'n'))},
        {"a suffix too long to be an extension", longTail, 143, std::string(134, 'b') + "~" + HashOf(longTail)},
        {"a leading dot is no extension", "." + std::string(40, 'h'), 20,
         "." + std::string(10, 'h') + "~" + HashOf("." + std::string(40, 'h'))},
        {"a short limit", longAscii, 20, std::string(6, 'a') + "~" + HashOf(longAscii) + ".html"},
        {"no room for the extension", longAscii, 12, "aaa~" + HashOf(longAscii)},
        {"no room for more than the hash", longAscii, 6, HashOf(longAscii).substr(0, 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = mwcli::FitName(c.name, c.limit);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_LE(fitted.size(), c.limit);
        EXPECT_EQ(mwcli::FitName(c.name, c.limit), fitted) << "the same name every time";
    }
}

// The cut never falls inside a UTF-8 character: it moves back to where the
// character begins, by as many bytes as the character had before the cut.
TEST(OutputNames, CutBetweenCharacters) {
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (size_t pad = 0; pad < character.size(); ++pad) {
            SCOPED_TRACE(std::to_string(character.size()) + " bytes, pad " + std::to_string(pad));
            std::string name(pad, 'p');
            while (name.size() < 300) name += character;
            name += ".html";
            const size_t room = 255 - 14;
            const size_t into = (room - pad) % character.size(); // bytes of a character before the cut
            const std::string fitted = mwcli::FitName(name, 255);
            EXPECT_EQ(fitted, name.substr(0, room - into) + "~" + HashOf(name) + ".html");
        }
    }
}

TEST(OutputNames, NamesThatDifferOnlyPastTheCut) {
    const std::string start(300, 'd');
    const std::string a = mwcli::FitName(start + "1.html", 255), b = mwcli::FitName(start + "2.html", 255);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, 241), b.substr(0, 241));
}

// A temporary's suffix after an output name near the limit would pass it:
// its temporaries go by a shortened form that keeps the extension, so they
// are still known as ours.
TEST(OutputNames, TemporariesOfALongName) {
    const std::string fits(242 - 5, 't'), over(243 - 5, 'u');
    EXPECT_EQ(mwcli::TemporaryBase(fits + ".html", 255), fits + ".html");
    const std::string base = mwcli::TemporaryBase(over + ".html", 255);
    EXPECT_EQ(base.size(), 242u);
    EXPECT_EQ(base, mwcli::FitName(over + ".html", 242));
    EXPECT_TRUE(mwcli::IsTemporaryName(base + ".part0123abcd", {".html"}));
    EXPECT_FALSE(mwcli::IsTemporaryName(base + ".part0123abcd", {".txt"}));
}

// The temporaries a worker that died left beside a long output: found by
// their shortened name and removed, and nothing else.
TEST(OutputNames, TheTemporariesOfALongOutputAreRemoved) {
    const fs::path dir = mwtest::Scratch("mwmac_output_names");
    const size_t limit = mwcli::NameMaxAt(dir);
    ASSERT_GT(limit, 20u);
    const fs::path output = dir / (std::string(limit - 5, 'v') + ".html");
    const std::string base = mwcli::TemporaryBase(output.filename().string(), limit);
    ASSERT_LT(base.size() + 13, limit + 1);
    const fs::path temporary = dir / (base + ".part00c0ffee");
    const fs::path other = dir / (mwcli::TemporaryBase(std::string(limit - 5, 'w') + ".html", limit) + ".part00c0ffee");
    for (const fs::path &p : {temporary, other}) std::ofstream(p) << "partial";
    EXPECT_EQ(mwcli::RemoveTemporariesOf(output), 1u);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_TRUE(fs::exists(other));
}

} // namespace
