// Names from outside made valid UTF-8 (for JSON) and printable (for a
// terminal or a log line).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "mwmac_host/safe_text.h"

namespace {

constexpr std::string_view R = "\xEF\xBF\xBD"; // U+FFFD

struct TextCase {
    const char *what;
    std::string in;
    std::string valid;     // ValidUtf8
    std::string printable; // PrintablePath
};

std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

const TextCase kCases[] = {
    {"plain ASCII", "Letter 12.doc", "Letter 12.doc", "Letter 12.doc"},
    {"empty", "", "", ""},
    {"two-byte letter", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"three-byte sign", "\xE2\x82\xAC" "5", "\xE2\x82\xAC" "5", "\xE2\x82\xAC" "5"},
    {"four-byte emoji", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"byte 0xFF", "a\xFF" "b", Cat({"a", R, "b"}), "a\\xffb"},
    {"byte 0xFE", "\xFE", std::string(R), "\\xfe"},
    {"overlong slash C0 AF", "\xC0\xAF", Cat({R, R}), "\\xc0\\xaf"},
    {"overlong three bytes E0 80 AF", "\xE0\x80\xAF", Cat({R, R, R}), "\\xe0\\x80\\xaf"},
    {"overlong four bytes F0 80 80 AF", "\xF0\x80\x80\xAF", Cat({R, R, R, R}), "\\xf0\\x80\\x80\\xaf"},
    {"surrogate D800", "x\xED\xA0\x80y", Cat({"x", R, R, R, "y"}), "x\\xed\\xa0\\x80y"},
    {"surrogate DFFF", "\xED\xBF\xBF", Cat({R, R, R}), "\\xed\\xbf\\xbf"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", Cat({R, R, R, R}), "\\xf4\\x90\\x80\\x80"},
    {"cut two-byte at the end", "ab\xC3", Cat({"ab", R}), "ab\\xc3"},
    {"cut three-byte at the end", "\xE2\x82", Cat({R, R}), "\\xe2\\x82"},
    {"cut sequence before ASCII", "\xE2\x82" "A", Cat({R, R, "A"}), "\\xe2\\x82A"},
    {"lone continuation byte", "\x80", std::string(R), "\\x80"},
    {"escape sequence", "\x1b[2J.doc", "\x1b[2J.doc", "\\x1b[2J.doc"},
    {"newline and tab", "a\nb\tc\r", "a\nb\tc\r", "a\\x0ab\\x09c\\x0d"},
    {"delete", "a\x7F", "a\x7F", "a\\x7f"},
    {"C1 control U+009B (CSI)", "\xC2\x9B" "2J", "\xC2\x9B" "2J", "\\xc2\\x9b2J"},
#if defined(_WIN32)
    {"backslashes stay", "C:\\docs\\a.doc", "C:\\docs\\a.doc", "C:\\docs\\a.doc"},
#else
    // A name may hold a backslash: spelt out, it never reads like an escape.
    {"backslashes escaped", "C:\\docs\\a.doc", "C:\\docs\\a.doc", "C:\\x5cdocs\\x5ca.doc"},
    {"an escape spelt out", "caf\\xe9", "caf\\xe9", "caf\\x5cxe9"},
#endif
    {"NUL byte", std::string("a\0b", 3), std::string("a\0b", 3), "a\\x00b"},
};

// Every byte of s forms well-formed UTF-8 (checked independently of the
// code under test: by decoding with the plain bit rules and re-checking
// the ranges).
bool WellFormed(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        unsigned cp = n == 1 ? b : b & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const unsigned kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

TEST(SafeText, TableOfNames) {
    for (const TextCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mwhost::ValidUtf8(c.in), c.valid);
        EXPECT_EQ(mwhost::PrintablePath(c.in), c.printable);
        EXPECT_TRUE(WellFormed(mwhost::ValidUtf8(c.in)));
        EXPECT_TRUE(WellFormed(mwhost::PrintablePath(c.in)));
    }
}

// Whatever the bytes, both results are well-formed, and the printable one
// carries no control character at all; on POSIX no two names print alike.
TEST(SafeText, EveryByteAndPair) {
    std::set<std::string> seen;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; b += 7) {
            std::string in{static_cast<char>(a), static_cast<char>(b), static_cast<char>(0xBF)};
            std::string valid = mwhost::ValidUtf8(in);
            std::string printable = mwhost::PrintablePath(in);
            ASSERT_TRUE(WellFormed(valid)) << a << " " << b;
            ASSERT_TRUE(WellFormed(printable)) << a << " " << b;
            for (char ch : printable) {
                auto u = static_cast<unsigned char>(ch);
                ASSERT_FALSE(u < 0x20 || u == 0x7F) << a << " " << b;
            }
            ASSERT_EQ(printable.find("\xC2\x80"), std::string::npos);
#if !defined(_WIN32)
            ASSERT_TRUE(seen.insert(printable).second) << a << " " << b << " prints like another name";
            // The same bytes spelt out as an escape print otherwise.
            const std::string spelt = "\\x" + std::string(1, "0123456789abcdef"[a >> 4]) + "0123456789abcdef"[a & 15];
            ASSERT_NE(mwhost::PrintablePath(spelt), mwhost::PrintablePath(std::string(1, static_cast<char>(a))));
#endif
        }
    }
}

// Names read for people: a part between slashes that is not UTF-8 is Mac
// Roman, whatever the parts around it are.
struct NameCase {
    const char *what;
    std::string in;
    std::string text;     // NameAsText
    std::string readable; // ReadablePath
};

const NameCase kNames[] = {
    {"plain ASCII", "in/Letter 12.mwd", "in/Letter 12.mwd", "in/Letter 12.mwd"},
    {"e acute in Mac Roman", "caf\x8E", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"e acute in UTF-8 stays", "caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    {"a UTF-8 folder over a Mac Roman name", "Archiv f\xC3\xBCr/caf\x8E.mwd", "Archiv f\xC3\xBCr/caf\xC3\xA9.mwd",
     "Archiv f\xC3\xBCr/caf\xC3\xA9.mwd"},
    {"a Mac Roman folder over a UTF-8 name", "R\x8Esum\x8E/na\xC3\xAFve", "R\xC3\xA9sum\xC3\xA9/na\xC3\xAFve",
     "R\xC3\xA9sum\xC3\xA9/na\xC3\xAFve"},
    {"UTF-8 bytes in a part that is not UTF-8 are Mac Roman too", "\xC3\xA9\x8E", "\xE2\x88\x9A\xC2\xA9\xC3\xA9",
     "\xE2\x88\x9A\xC2\xA9\xC3\xA9"},
    {"bullet 0xA5", "\xA5 list", "\xE2\x80\xA2 list", "\xE2\x80\xA2 list"},
    {"caron 0xFF", "raw\xFF.mwd", "raw\xCB\x87.mwd", "raw\xCB\x87.mwd"},
    {"currency sign 0xDB", "\xDB" "5", "\xC2\xA4" "5", "\xC2\xA4" "5"},
    {"Apple logo 0xF0", "\xF0", "\xEF\xA3\xBF", "\xEF\xA3\xBF"},
    {"empty parts and slashes kept", "/a//\x8E/", "/a//\xC3\xA9/", "/a//\xC3\xA9/"},
    {"a control character in a Mac Roman name", "a\x8E\n\x1b", "a\xC3\xA9\n\x1b", "a\xC3\xA9\\x0a\\x1b"},
    {"a backslash in a Mac Roman name", "\x8E\\xe9", "\xC3\xA9\\xe9", "\xC3\xA9\\x5cxe9"},
    {"a C1 control in UTF-8 stays escaped", "csi\xC2\x9B", "csi\xC2\x9B", "csi\\xc2\\x9b"},
    {"empty", "", "", ""},
};

TEST(SafeText, NamesReadAsMacRomanWhereNotUtf8) {
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(mwhost::NameAsText(c.in), c.text);
#if !defined(_WIN32)
        EXPECT_EQ(mwhost::ReadablePath(c.in), c.readable);
#endif
    }
}

// Every byte of a name gives well-formed text, and for a terminal no
// control character at all; no byte at or above 0x80 is lost.
TEST(SafeText, EveryByteReadsAsACharacter) {
    for (int a = 0; a < 256; ++a) {
        for (int b = 0x80; b < 256; b += 5) {
            const std::string in{'x', static_cast<char>(a), static_cast<char>(b)};
            const std::string text = mwhost::NameAsText(in);
            const std::string readable = mwhost::ReadablePath(in);
            ASSERT_TRUE(WellFormed(text)) << a << " " << b;
            ASSERT_TRUE(WellFormed(readable)) << a << " " << b;
            ASSERT_EQ(text.find(R), std::string::npos) << a << " " << b;
            for (char ch : readable) {
                const auto u = static_cast<unsigned char>(ch);
                ASSERT_FALSE(u < 0x20 || u == 0x7F) << a << " " << b;
            }
        }
    }
}

} // namespace
