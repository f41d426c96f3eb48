// The tables the rich writers share: UTF-8 decoding, printable characters,
// the Windows-1252 fallback bytes (checked against ICU's converter where it
// is installed), points, and the faces for the Macintosh fonts.
#include <array>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "mwmac_host/events.h"
#include "rich_text.h"
#include "test_names.h"

namespace {

using namespace mwcli::rich;
using Family = mwhost::FontFamily;

// The expected text is UTF-32, one element per code point, so it also fixes how many replacement
// characters a bad sequence yields.
struct DecodeCase {
    std::string bytes;
    std::u32string expected;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

// NextCodePoint takes the view by reference and cuts off what it has read. The loop ends because
// each call, even on a malformed byte, must consume something.
TEST_P(Decode, CodePoints) {
    std::string_view rest = GetParam().bytes;
    std::u32string got;
    while (!rest.empty())
        got += NextCodePoint(rest);
    EXPECT_EQ(got, GetParam().expected);
}

// A bad sequence costs one replacement per byte: the overlong C0 AF gives two, and F4 90 80 80,
// which is beyond U+10FFFF, gives four. Decoding resumes at the next byte, so the z after a stray
// 80 survives.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Decode,
    testing::Values(DecodeCase{"A\xC3\xA9", U"A\u00E9"},
                    DecodeCase{"\xE2\x80\x9C\xEF\xA3\xBF", U"\u201C\uF8FF"},
                    DecodeCase{"\xF0\x9F\x98\x80", U"\U0001F600"},
                    DecodeCase{"\xC0\xAF", U"\uFFFD\uFFFD"},          // overlong
                    DecodeCase{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"}, // surrogate
                    DecodeCase{"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    DecodeCase{"\xE2\x80", U"\uFFFD\uFFFD"},          // cut short
                    DecodeCase{"\x80z", U"\uFFFDz"}),
    [](const testing::TestParamInfo<DecodeCase> &test) { return mwtest::CaseName(test.param.bytes); });

TEST(Printable, ControlsBecomeReplacement) {
    // The values sit at the edges of the ranges: 0x1F is replaced and the space kept, 0x85 is
    // replaced and the no-break space 0xA0 kept. Tab is the one control that passes, and the
    // noncharacter U+FFFE is replaced.
    const std::array<std::pair<char32_t, char32_t>, 9> cases = {{
        {'\t', '\t'}, {'\n', kReplacement}, {0x0D, kReplacement}, {0x1F, kReplacement},
        {' ', ' '}, {0x7F, kReplacement}, {0x85, kReplacement}, {0xA0, 0xA0},
        {0xFFFE, kReplacement},
    }};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Printable(in), out) << std::hex << static_cast<unsigned>(in);
}

// Every byte of Windows-1252 decoded by ICU maps back to the same byte.
TEST(Cp1252, AgreesWithIcu) {
    // The shell prints a path if it finds uconv and nothing otherwise, so one line read means it
    // is there. When it is not, the test is skipped and does not fail.
    std::FILE *probe = popen("command -v uconv", "r");
    char path[256] = {};
    const bool found = probe && std::fgets(path, sizeof path, probe) != nullptr;
    if (probe)
        pclose(probe);
    if (!found)
        GTEST_SKIP() << "uconv (icu-devtools) is not installed";
    int checked = 0;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F)
            continue;
        char command[128];
        // The byte goes to the shell's printf as an octal escape, so 0x80 becomes \200 and no byte
        // needs quoting. The stop callback makes uconv fail on a byte it can't convert instead of
        // putting a substitute in its place.
        std::snprintf(command, sizeof command,
                      "printf '\\%03o' | uconv --from-callback stop -f windows-1252 -t utf-8 "
                      "2>/dev/null",
                      byte);
        std::FILE *pipe = popen(command, "r");
        ASSERT_NE(pipe, nullptr);
        std::string utf8;
        // The variable is an int so that EOF stays distinct from the byte 0xFF.
        for (int c; (c = std::fgetc(pipe)) != EOF;)
            utf8 += static_cast<char>(c);
        // The status of a pipeline is that of its last command, here uconv.
        const int status = pclose(pipe);
        std::string_view rest = utf8;
        const char32_t c = utf8.empty() ? 0 : NextCodePoint(rest);
        if (status != 0 || utf8.empty() || (c >= 0x80 && c <= 0x9F)) {
            // Undefined in the code page (ICU passes such bytes as C1
            // controls): nothing may map to it.
            for (char32_t other = 0x80; other < 0x10000; ++other)
                ASSERT_NE(Cp1252Byte(other), byte) << std::hex << static_cast<unsigned>(other);
            continue;
        }
        EXPECT_EQ(Cp1252Byte(c), byte) << std::hex << "U+" << static_cast<unsigned>(c);
        ++checked;
    }
    // That is 224 values less six. The count matters because a uconv that fails sends every byte
    // down the undefined branch, where an ASCII byte could pass unnoticed, since the code points
    // tried there start at 0x80.
    EXPECT_EQ(checked, 218); // 0x20 to 0xFF less 0x7F and the five undefined bytes
}

// The answer is -1, which no byte can equal, and not a lookalike: the minus sign U+2212 must not
// turn into a hyphen, nor U+0100 into a plain A.
TEST(Cp1252, OutsideTheCodePage) {
    for (char32_t c : {U'\u0100', U'\u03B1', U'\u2212', U'\uF8FF', U'\U0001F600'})
        EXPECT_EQ(Cp1252Byte(c), -1);
}

// A twip is a twentieth of a point, so two decimals are always exact: 1 gives 0.05 and 245 gives
// 12.25. Trailing zeros and a bare decimal point are dropped, as in 72 and 1.5.
TEST(Points, FromTwips) {
    const std::array<std::pair<int64_t, const char *>, 7> cases = {{
        {1440, "72"}, {30, "1.5"}, {-25, "-1.25"}, {0, "0"}, {1, "0.05"}, {-720, "-36"},
        {245, "12.25"},
    }};
    for (const auto &[twips, text] : cases)
        EXPECT_EQ(Points(twips), text) << twips;
}

// In the cases below, original is empty exactly where the substitute is the Macintosh name itself,
// as with Courier New, since an alternative name would then say nothing new.
struct FaceCase {
    const char *mac;
    const char *generic;    // the CSS list ends in it
    const char *substitute; // the RTF face
    Family family;
    const char *original;   // \falt
};

// The cases run under the name Macintosh/Faces, so the plain tests named Faces further down form a
// suite of their own.
class Faces : public testing::TestWithParam<FaceCase> {};

TEST_P(Faces, CssFallbackAndSubstitute) {
    const FaceCase &c = GetParam();
    const Face face = FaceFor(c.mac);
    const std::string tail = std::string(", ") + c.generic;
    // This has to stop the test, because the unsigned subtraction in the next line would wrap on a
    // shorter list. The comma in the tail also demands at least one face ahead of the generic one.
    ASSERT_GE(face.css.size(), tail.size());
    EXPECT_EQ(face.css.substr(face.css.size() - tail.size()), tail) << face.css;
    EXPECT_EQ(face.substitute, c.substitute);
    EXPECT_EQ(face.family, c.family);
    EXPECT_EQ(face.original, c.original);
}

// Font 99 stands for a name the table does not know: it keeps that name as its own substitute,
// with a serif fallback and the family Nil.
INSTANTIATE_TEST_SUITE_P(
    Macintosh, Faces,
    testing::Values(
        FaceCase{"New York", "serif", "Times New Roman", Family::Roman, "New York"},
        FaceCase{"Times", "serif", "Times New Roman", Family::Roman, "Times"},
        FaceCase{"Times New Roman", "serif", "Times New Roman", Family::Roman, ""},
        FaceCase{"Geneva", "sans-serif", "Verdana", Family::Swiss, "Geneva"},
        FaceCase{"Helvetica", "sans-serif", "Arial", Family::Swiss, "Helvetica"},
        FaceCase{"Monaco", "monospace", "Courier New", Family::Modern, "Monaco"},
        FaceCase{"Courier", "monospace", "Courier New", Family::Modern, "Courier"},
        FaceCase{"Courier New", "monospace", "Courier New", Family::Modern, ""},
        FaceCase{"Chicago", "system-ui, sans-serif", "Arial", Family::Swiss, "Chicago"},
        FaceCase{"Symbol", "serif", "Times New Roman", Family::Roman, "Symbol"},
        FaceCase{"Zapf Dingbats", "sans-serif", "Segoe UI Symbol", Family::Decor,
                 "Zapf Dingbats"},
        FaceCase{"Venice", "cursive", "Monotype Corsiva", Family::Script, "Venice"},
        FaceCase{"Font 99", "serif", "Font 99", Family::Nil, ""}),
    [](const testing::TestParamInfo<FaceCase> &test) { return mwtest::CaseName(test.param.mac); });

// Text in Symbol and Zapf Dingbats is already Unicode: the CSS must not
// ask for the symbol-encoded originals.
TEST(Faces, SymbolFontsAreNotAskedFor) {
    // The quotes are part of the search, so a longer name that ends in the same word, such as
    // Segoe UI Symbol, would not count.
    EXPECT_EQ(FaceFor("Symbol").css.find("\"Symbol\""), std::string::npos);
    EXPECT_EQ(FaceFor("Zapf Dingbats").css.find("\"Zapf Dingbats\""), std::string::npos);
}

// Every classic font number has a face of its own, and its name alone
// finds the same face.
TEST(Faces, EveryClassicFontIsKnown) {
    for (const mwhost::ClassicFont &font : mwhost::ClassicFonts()) {
        const Face byNumber = FaceFor(font.number, font.name);
        // Nil is what an unknown name gets, so any other family shows that the font was found.
        EXPECT_NE(byNumber.family, Family::Nil) << font.name;
        EXPECT_EQ(byNumber.substitute, font.substitute) << font.name;
        // The lookup by name must agree with the one by number, or the same font would look
        // different depending on how a caller asks for it.
        const Face byName = FaceFor(font.name);
        EXPECT_EQ(byName.css, byNumber.css) << font.name;
        EXPECT_EQ(byName.substitute, byNumber.substitute) << font.name;
    }
}

} // namespace
