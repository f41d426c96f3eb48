// The character tables against installed references: ICU's converter for
// Mac Roman and Perl's Encode for Mac Roman, Symbol and Zapf Dingbats.
// Perl carries Apple's Symbol table of 2002 (version c01); ours is the one
// of 2005 (c02), which changed two bytes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include <unistd.h>

#include "mwmac_host/charmap.h"

using mwhost::Encoding;
using mwhost::ToUnicode;

namespace {

std::string Shell(const std::string &command, bool *ok) {
    std::string out;
    std::FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *ok = false;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    *ok = pclose(pipe) == 0;
    return out;
}

bool Have(const std::string &command) {
    bool ok = false;
    Shell(command + " >/dev/null 2>&1", &ok);
    return ok;
}

// Printable bytes 0x20 to 0xFF, without 0x7F.
std::vector<uint8_t> Printables() {
    std::vector<uint8_t> bytes;
    for (int b = 0x20; b <= 0xFF; ++b)
        if (b != 0x7F) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
}

TEST(CharacterTables, MacRomanAgreesWithIcu) {
    if (!Have("uconv --version")) GTEST_SKIP() << "uconv (Debian icu-devtools) is not installed";
    std::string path = testing::TempDir() + "/roman." + std::to_string(getpid()) + ".bin";
    std::vector<uint8_t> bytes = Printables();
    std::FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    bool ok = false;
    std::string utf32 = Shell("uconv -f macintosh -t UTF-32BE " + path, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(utf32.size(), bytes.size() * 4);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto *p = reinterpret_cast<const unsigned char *>(utf32.data() + 4 * i);
        char32_t icu = (char32_t(p[0]) << 24) | (char32_t(p[1]) << 16) | (char32_t(p[2]) << 8) | p[3];
        char32_t ours = ToUnicode(bytes[i], Encoding::MacRoman);
        if (bytes[i] == 0xDB) {
            // ICU follows the later table (the euro); documents of this age
            // mean the currency sign.
            EXPECT_EQ(icu, U'\u20AC');
            EXPECT_EQ(ours, U'\u00A4');
            continue;
        }
        EXPECT_EQ(ours, icu) << "byte 0x" << std::hex << int(bytes[i]);
    }
}

// Perl's decoding of every printable byte: code points joined by '+'.
std::map<int, std::vector<char32_t>> PerlTable(const char *encoding, bool *ok) {
    std::string script = std::string("perl -MEncode -e 'for $b (0x20..0xFF) { next if $b == 0x7F; "
                                     "printf(\"%d\", $b); printf(\" %d\", ord) for split //, decode(\"") +
                         encoding + "\", chr($b)); print \"\\n\" }'";
    std::string out = Shell(script, ok);
    std::map<int, std::vector<char32_t>> table;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int byte;
        fields >> byte;
        unsigned long cp;
        while (fields >> cp) table[byte].push_back(static_cast<char32_t>(cp));
    }
    return table;
}

TEST(CharacterTables, AllThreeAgreeWithPerlEncode) {
    if (!Have("perl -MEncode -e 'exit(Encode::find_encoding(\"MacSymbol\") ? 0 : 1)'"))
        GTEST_SKIP() << "Perl's Encode with MacSymbol is not installed";
    const struct {
        const char *name;
        Encoding encoding;
    } encodings[] = {{"MacRoman", Encoding::MacRoman}, {"MacSymbol", Encoding::Symbol}, {"MacDingbats", Encoding::Dingbats}};
    for (const auto &e : encodings) {
        bool ok = false;
        auto table = PerlTable(e.name, &ok);
        ASSERT_TRUE(ok) << e.name;
        ASSERT_EQ(table.size(), 223u) << e.name;
        for (const auto &[byte, cps] : table) {
            ASSERT_FALSE(cps.empty());
            char32_t ours = ToUnicode(static_cast<uint8_t>(byte), e.encoding);
            if (e.encoding == Encoding::MacRoman && byte == 0xDB) {
                EXPECT_EQ(cps[0], U'\u20AC'); // Perl follows the later table too
                EXPECT_EQ(ours, U'\u00A4');
                continue;
            }
            if (e.encoding == Encoding::Symbol && (byte == 0xBD || byte == 0xE0)) {
                // c01 gave 0xBD a private character and 0xE0 the diamond
                // operator; c02 corrected both.
                EXPECT_EQ(cps[0], byte == 0xBD ? U'\uF8E6' : U'\u22C4');
                EXPECT_EQ(ours, byte == 0xBD ? U'\u23D0' : U'\u25CA');
                continue;
            }
            // Apple's table marks three Symbol characters (0xE2 to 0xE4, the
            // sans-serif ®, © and ™) with a variant tag after the character;
            // the character itself is what we give.
            if (cps.size() == 2) {
                EXPECT_EQ(cps[1], U'\uF87F') << e.name << " byte " << byte;
            }
            EXPECT_EQ(ours, cps[0]) << e.name << " byte 0x" << std::hex << byte;
        }
    }
}

TEST(CharacterTables, KeyCharacters) {
    const struct {
        uint8_t byte;
        Encoding encoding;
        char32_t expected;
    } cases[] = {
        {0xDB, Encoding::MacRoman, U'\u00A4'}, // the currency sign
        {0xF0, Encoding::MacRoman, U'\uF8FF'}, // the Apple logo
        {0xC6, Encoding::MacRoman, U'\u2206'}, // increment (glibc's iconv differs here)
        {'a', Encoding::Symbol, U'\u03B1'},
        {'-', Encoding::Symbol, U'\u2212'},
        {0xF0, Encoding::Symbol, U'\uF8FF'},
        {0xBD, Encoding::Symbol, U'\u23D0'}, // vertical line extension (c02)
        {0xE0, Encoding::Symbol, U'\u25CA'}, // lozenge (c02; c01 had U+22C4)
        {0xBE, Encoding::Symbol, U'\u23AF'}, // horizontal line extension
        {0x60, Encoding::Symbol, U'\uF8E5'}, // radical extender, Apple's private character
        {0x82, Encoding::Dingbats, U'\u276A'}, // ornamental brackets, Unicode 3.2 (c01 on)
        {0x8D, Encoding::Dingbats, U'\u2775'},
        {0x48, Encoding::Dingbats, U'\u2605'},
        {0xF0, Encoding::Dingbats, U'\uFFFD'}, // unused in Apple's table
        {0xFF, Encoding::Dingbats, U'\uFFFD'},
        {'4', Encoding::Dingbats, U'\u2714'},
        {0x90, Encoding::Dingbats, U'\uFFFD'},   // undefined
        {0x0D, Encoding::MacRoman, 0},           // control values have no visible form
        {0x7F, Encoding::Symbol, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToUnicode(c.byte, c.encoding), c.expected) << "byte 0x" << std::hex << int(c.byte);
    EXPECT_EQ(mwhost::EncodingOfFont(23), Encoding::Symbol);
    EXPECT_EQ(mwhost::EncodingOfFont(13), Encoding::Dingbats);
    EXPECT_EQ(mwhost::EncodingOfFont(20), Encoding::MacRoman);
    EXPECT_EQ(mwhost::MacRomanToUtf8("Caf\x8e\x0d"), "Caf\xc3\xa9");
}

} // namespace
